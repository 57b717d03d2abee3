@echo off
rem One TolVanix run for the Task Scheduler (see README-Windows.txt): the robot answers its
rem requests (MGR), attaches are held back or given back as each node's window says (SAVE),
rem and the statistics file is written (STAT).
rem
rem SYSTEM is the folder that holds TOLVANIX.CFG and TOLVANIX.HLP; PROGRAM the folder of
rem TOLVANIX.EXE. Adapt both. Exit codes 9 (a flag file stopped the run) and 10 (the robot
rem answered a request) are normal ends and are reported to the scheduler as 0.
setlocal
set SYSTEM=C:\FIDO
set PROGRAM=C:\TOLVANIX
cd /d "%SYSTEM%" || exit /b 1
"%PROGRAM%\tolvanix.exe" MGR SAVE STAT >nul
set RC=%ERRORLEVEL%
if "%RC%"=="9" set RC=0
if "%RC%"=="10" set RC=0
exit /b %RC%
