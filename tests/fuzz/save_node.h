// The one node of the save pass's fuzz targets: 2:242/1 (00F20001), its outbound C:\OUT, its
// backup tree C:\SAVE, its window 22:00 to 06:00 on every day, limits it never reaches.
#pragma once

#include "base/context.h"
#include "base/text.h"

namespace tvx::fuzz {

inline constexpr platform::LocalTime kNight{2026, 3, 5, 23, 0, 0, 4};
inline constexpr platform::LocalTime kNoon{2026, 3, 6, 12, 0, 0, 5};

/// Configures the run of `ctx` with the node.
inline void ConfigureSaveNode(base::RunContext& ctx) {
  base::Settings& settings = ctx.config.settings;
  settings.outbound_path = "C:\\OUT";
  settings.backup_path = "C:\\SAVE";
  settings.main_zone_hex = "002";
  settings.global_max_save = settings.global_max_restore = 999;
  base::NodeEntry node;
  node.address = {2, 242, 1, 0};
  node.zone_hex = "002";
  node.base_name = base::OutboundBaseName(242, 1, 0);
  node.from_hour = 22;
  node.until_hour = 6;
  node.max_save = node.max_restore = 999;
  node.flow_type = "FLO";
  node.day_list = "0123456";
  ctx.config.nodes.push_back(node);
  ctx.config.own_addresses = {{2, 242, 0, 0}};
}

}  // namespace tvx::fuzz
