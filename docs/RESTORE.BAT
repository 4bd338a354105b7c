@echo off
rem Drop your game folder on this file: it puts the original music back
rem (SOUND.OLD, which the first conversion made, as SOUND.TRE), where that
rem loses nothing, says whether it worked, and waits before its window
rem closes. Opened by a double-click, it says what to drop on it.
"%~dp0halvmt32.exe" --restore --dropped %*
setlocal EnableDelayedExpansion
echo.
echo Press a key to close this window.
pause > nul
if not "!cmdcmdline!" == "!cmdcmdline: /c =!" exit
exit /b
