// Scenario commands that drive the plug-in's 4D viewer as a user and other programs would:
// the day, the buttons, the timer, the window messages, companion stand-ins and screenshots.
#pragma once

#include <string>

namespace hostapp {

enum class CommandResult { NotMine, Done, Failed, Quit };

// Runs the command when it is one of these; `folder` resolves relative paths.
CommandResult RunViewerCommand(const std::string& command, const std::string& arg,
                               const std::string& folder, std::string& error);

// Lets the renderer's playback move the viewer's days (native builds with the renderer).
void ConnectRendererToViewer();

// Companion stand-ins are closed and the quit request forgotten (end of a run).
void ResetViewerCommands();

}  // namespace hostapp
