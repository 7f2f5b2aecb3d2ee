/*
 * Has the platform layer add or remove the thumbnail server, then turns the returned call into at
 * most one printed line and an exit status: 1 when unsupported or failed, 0 when done.
 */
#include "tools/texbatch/register.h"

#include <string>

#include "platform/server.h"
#include "tools/texbatch/report.h"

namespace texbatch {

int runRegistration(const Options& options) {
  const bool add = options.registration == Registration::add;
  const platform::ServerCall call = platform::callServer(
      kThumbnailServer, add ? platform::ServerStep::add : platform::ServerStep::remove);
  // Tested before failed(), so that a system without this service gets its own explanation instead
  // of an error text.
  if (!call.supported) {
    writeLine(platform::Stream::error,
              std::string("texbatch: --") + (add ? "register" : "unregister") +
                  " is for Windows Explorer; on Linux the texconv package installs the "
                  "thumbnailer for GNOME's file manager");
    return 1;
  }
  if (call.failed()) {
    writeLine(platform::Stream::error, std::string("texbatch: cannot ") +
                                           (add ? "register " : "unregister ") + call.path + ": " +
                                           platform::serverText(call));
    return 1;
  }
  // Quiet drops only the success line; both failures above are printed regardless.
  if (!options.quiet) {
    writeLine(platform::Stream::out,
              add ? "registered " + call.path +
                        ": Explorer shows thumbnails of .wpc and .xbx textures for this user"
                  : "unregistered " + call.path + ": no texture thumbnails for this user");
  }
  return 0;
}

}  // namespace texbatch
