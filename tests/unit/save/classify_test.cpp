#include <gtest/gtest.h>

#include "save/attaches.h"
#include "support/scratch.h"

namespace tvx::save {
namespace {

struct PathCase {
  const char* line;
  const char* path;
};

constexpr PathCase kPathCases[] = {
    {"^C:\\FILES\\BIG.ZIP", "C:\\FILES\\BIG.ZIP"},
    {"C:\\FILES\\BIG.ZIP", "C:\\FILES\\BIG.ZIP"},
    {"#d:/files/x.zip", "d:/files/x.zip"},
    {"^/srv/files/big.zip", "/srv/files/big.zip"},
    {"/srv/files/big.zip", "/srv/files/big.zip"},
    // A host path is a host path even when a name in it holds a ":".
    {"~/srv/files/a:b.zip", "/srv/files/a:b.zip"},
    // No ":" and no host path: the path starts at the first character.
    {"^RELATIVE.ZIP", "^RELATIVE.ZIP"},
    {"files/x.zip", "files/x.zip"},
    {":ODD", ":ODD"},
    {"", ""},
};

TEST(FlowLinePath, StartsAtTheDriveLetterOrTheHostRoot) {
  for (const PathCase& c : kPathCases) {
    EXPECT_EQ(FlowLinePath(c.line), c.path) << c.line;
  }
}

struct ClassCase {
  const char* outbound;
  const char* line;
  bool outbound_line;
  bool tic;
};

constexpr ClassCase kClassCases[] = {
    // A long outbound path: the whole path decides, not its first 11 characters.
    {"C:\\FD\\OUTBOUND", "^C:\\FD\\OUTBOUND\\00F20001.PKT", true, false},
    {"C:\\FD\\OUTBOUND", "C:\\FD\\OUTBOUND\\00F20001.PKT", true, false},
    {"C:\\FD\\OUTBOUND", "^C:\\FD\\OUTBOX\\BIG.ZIP", false, false},
    {"C:\\FD\\OUTBOUND", "^C:\\FD\\OUTBOUNDS\\BIG.ZIP", false, false},
    {"C:\\FD\\OUTBOUND", "^C:\\FD\\OUTBOUND", false, false},
    // Zone outbounds lie inside the outbound too.
    {"C:\\FD\\OUTBOUND", "^C:\\FD\\OUTBOUND.001\\006400C8.PKT", true, false},
    // Letter case and the kind of separator do not matter.
    {"C:\\FD\\OUTBOUND", "^c:\\fd\\outbound\\00f20001.pkt", true, false},
    {"C:\\FD\\OUTBOUND", "^C:/FD/OUTBOUND/00F20001.PKT", true, false},
    {"c:\\fd\\outbound", "^C:\\FD\\OUTBOUND\\00F20001.PKT", true, false},
    // The code page's umlauts count in either case; trailing separators do not count.
    {"C:\\\x84US", "^C:\\\x8EUS\\00F20001.PKT", true, false},
    {"C:\\OUT\\", "^C:/OUT/00F20001.PKT", true, false},
    {"C:\\OUT/", "^C:\\OUT\\\\", false, false},
    // A short outbound path: its bundles are bundles.
    {"C:\\OUT", "^C:\\OUT\\00F20001.PKT", true, false},
    {"C:\\OUT", "^C:\\OUTX\\BIG.ZIP", false, false},
    {"C:\\OUT", "^C:\\FILES\\BIG.ZIP", false, false},
    // Host paths.
    {"/home/fido/outbound", "^/home/fido/outbound/00f20001.pkt", true, false},
    {"/home/fido/outbound", "^/home/fido/outbound.001/006400c8.pkt", true, false},
    {"/home/fido/outbound", "^/home/fido/files/big.zip", false, false},
    {"/home/fido/outbound", "^/home/fido/outbox/big.zip", false, false},
    // TIC lines, in any case.
    {"C:\\FD\\OUTBOUND", "^C:\\FILES\\AB123456.TIC", false, true},
    {"C:\\FD\\OUTBOUND", "^c:\\files\\ab123456.tic", false, true},
    {"/home/fido/outbound", "^/home/fido/files/ab123456.tic", false, true},
    {"C:\\FD\\OUTBOUND", "^C:\\FD\\OUTBOUND\\AB123456.TIC", true, true},
    // Only the file's own name tells: ".TIC" in a folder's name or elsewhere makes no TIC line.
    {"/home/fido/outbound", "^/home/fido/in/x.tic/shadow", false, false},
    {"C:\\FD\\OUTBOUND", "^C:\\FILES\\A.TIC.ZIP", false, false},
    {"C:\\FD\\OUTBOUND", "^C:\\FILES.TIC\\", false, false},
    // The empty line of an empty flow file is a file attach line.
    {"C:\\FD\\OUTBOUND", "", false, false},
};

TEST(ClassifyFlowLine, TellsBundlesTicLinesAndAttaches) {
  for (const ClassCase& c : kClassCases) {
    const FlowLineClass kind = ClassifyFlowLine(c.line, c.outbound);
    EXPECT_EQ(kind.outbound, c.outbound_line) << c.line << " against " << c.outbound;
    EXPECT_EQ(kind.tic, c.tic) << c.line;
    EXPECT_EQ(kind.IsFileAttach(), !c.outbound_line && !c.tic) << c.line;
  }
}

// Lines and OUTBOUND in either form, C: mapped onto the scratch folder ("@" stands for its
// host path): a line is an outbound line when it resolves into the outbound folder.
struct ResolvedCase {
  const char* outbound;
  const char* line;
  bool outbound_line;
  bool same_form;
};

constexpr ResolvedCase kResolvedCases[] = {
    // A DOS-form OUTBOUND and the host paths a mailer on the host writes.
    {"C:\\FIDO\\OUTBOUND", "^@/fido/outbound/00f20001.pkt", true, false},
    {"C:\\FIDO\\OUTBOUND", "@/fido/outbound.001/006400c8.pkt", true, false},
    {"C:\\FIDO\\OUTBOUND", "^@/fido//./outbound/00f20001.pkt", true, false},
    {"C:\\FIDO\\OUTBOUND", "^@/fido/files/big.zip", false, false},
    {"C:\\FIDO\\OUTBOUND", "^@/fido/outbox/big.zip", false, false},
    {"C:\\FIDO\\OUTBOUND", "^@/fido/outbound/../files/big.zip", false, false},
    {"C:\\FIDO\\OUTBOUND", "^@/fido/outbound/", false, false},
    // A host-path OUTBOUND and DOS-form lines.
    {"@/fido/outbound", "^C:\\FIDO\\OUTBOUND\\00F20001.PKT", true, false},
    {"@/fido/outbound", "^C:\\FIDO\\FILES\\BIG.ZIP", false, false},
    {"@/fido/outbound", "^C:\\FIDO\\FILES\\..\\OUTBOUND\\00F20001.PKT", true, false},
    // A drive that is not mapped names nothing of the outbound.
    {"@/fido/outbound", "^D:\\FIDO\\OUTBOUND\\00F20001.PKT", false, false},
    // The same form as the outbound.
    {"C:\\FIDO\\OUTBOUND", "^C:\\FIDO\\.\\OUTBOUND\\00F20001.PKT", true, true},
    {"@/fido/outbound", "^@/fido/outbound/00f20001.pkt", true, true},
    {"@/fido/outbound", "^@/fido/files/big.zip", false, true},
    // A relative line, from the current folder C:\.
    {"@/fido/outbound", "fido/outbound/00f20001.pkt", true, false},
};

TEST(OutboundFolder, TellsOutboundLinesAsTheHostResolvesThem) {
#ifdef _WIN32
  // A DOS path is the host path there: the two forms that SameForm tells apart are one.
  constexpr bool kTwoForms = false;
#else
  constexpr bool kTwoForms = true;
#endif
  tvx::test::Scratch scratch;
  scratch.MakeDirs("fido/outbound");
  const std::string root = scratch.Host("").string();
  const auto with_root = [&](std::string text) {
    if (const std::size_t at = text.find('@'); at != std::string::npos) {
      text.replace(at, 1, root.back() == '/' ? root.substr(0, root.size() - 1) : root);
    }
    return text;
  };
  for (const ResolvedCase& c : kResolvedCases) {
    OutboundFolder outbound(scratch.fake(), with_root(c.outbound));
    const std::string line = with_root(c.line);
    EXPECT_EQ(ClassifyFlowLine(line, outbound).outbound, c.outbound_line)
        << line << " against " << outbound.path();
    if (kTwoForms) {
      EXPECT_EQ(outbound.SameForm(FlowLinePath(line)), c.same_form) << line;
    }
  }
}

TEST(TicNamePart, IsTheLastComponentOfThePath) {
  EXPECT_EQ(TicNamePart("^C:\\FILES\\AB123456.TIC"), "AB123456.TIC");
  EXPECT_EQ(TicNamePart("^/srv/files/LongName-2026.tic"), "LongName-2026.tic");
  EXPECT_EQ(TicNamePart("^C:\\FILES\\"), "");
  // Folders, never a file of the TIC folder: a line naming one moves without a TIC file.
  EXPECT_EQ(TicNamePart("^C:\\FILES\\X.TIC\\.."), "");
  EXPECT_EQ(TicNamePart("^/srv/x.tic/."), "");
}

struct LimitCase {
  std::uint64_t sum;
  std::uint64_t size;
  std::uint16_t limit;
  bool within;
};

constexpr LimitCase kLimitCases[] = {
    {0, 600'000, 1, true},         // 0.59 units
    {600'000, 500'000, 1, false},  // 1.07 units
    {0, 500'000, 1, true},
    {500'000, 600'000, 1, false},
    {0, 1'024'000, 1, true},  // exactly one unit
    {0, 1'024'001, 1, false},
    {1'000'000, 24'000, 1, true},
    {0, 0, 0, true},  // MaxSave 0: only empty or missing files pass
    {0, 1, 0, false},
    {998 * 1'024'000ULL, 1'024'000, 999, true},
    {5'000'000'000ULL, 0, 999, false},  // beyond 32 bits: no wrap-around
};

TEST(WithinLimit, CountsInUnitsOf1024000Bytes) {
  for (const LimitCase& c : kLimitCases) {
    EXPECT_EQ(WithinLimit(c.sum, c.size, c.limit), c.within)
        << c.sum << " + " << c.size << " against " << c.limit;
  }
}

TEST(AttachSize, IsTheSizeOfARegularFileWhateverItsAccess) {
  tvx::test::Scratch scratch;
  scratch.WriteFile("files/big.zip", std::string(600'000, 'x'));
  scratch.MakeDirs("files/dir.zip");
  platform::Platform& platform = scratch.fake();
  EXPECT_EQ(AttachSize(platform, "^C:\\FILES\\BIG.ZIP"), 600'000u);
  EXPECT_EQ(AttachSize(platform, "^c:\\files\\big.zip"), 600'000u);
  EXPECT_EQ(AttachSize(platform, "^" + scratch.Host("files/big.zip").string()), 600'000u);
  EXPECT_EQ(AttachSize(platform, "^C:\\FILES\\MISSING.ZIP"), 0u);
  EXPECT_EQ(AttachSize(platform, "^C:\\FILES\\DIR.ZIP"), 0u);
  EXPECT_EQ(AttachSize(platform, ""), 0u);
  // A file that cannot be opened (held by another program, no access) still has its size.
  scratch.fake().FailMatching("OpenFile", "BIG.ZIP", platform::kAccessDenied);
  EXPECT_EQ(AttachSize(platform, "^C:\\FILES\\BIG.ZIP"), 600'000u);
}

}  // namespace
}  // namespace tvx::save
