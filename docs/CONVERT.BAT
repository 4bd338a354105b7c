@echo off
rem Drop your game folder on this file (or SOUND.TRE itself, or the folder
rem that holds the game's folder; several at once too): it converts the
rem music with --parse-xmi, the way that comes out right, asks before it
rem changes anything, says whether it worked, and waits before its window
rem closes. Opened by a double-click, it says what to drop on it.
rem The names go whole to the program, which takes them from this window's
rem own command line: an unquoted name keeps its & and ^ there.
"%~dp0halvmt32.exe" --dropped %*
setlocal EnableDelayedExpansion
echo.
echo Press a key to close this window.
pause > nul
rem In the window of a drop, the interpreter ends here: what it cut off a
rem name at & is no command to run.
if not "!cmdcmdline!" == "!cmdcmdline: /c =!" exit
exit /b
