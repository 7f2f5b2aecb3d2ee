// The handler's keys in the registry, for the user who runs the registration: no administrator
// rights are needed, and other users see nothing. Windows picks a file's handler by the last
// part of its name, so the keys name .wpc and .xbx; the handler tells a texture by its content.
#pragma once

#include <windows.h>

#include <string>

namespace texthumb {

// The keys for the DLL at `dll`: written over whatever they held (so a second registration,
// or one from a moved folder, mends the first).
HRESULT registerHandler(const std::wstring& dll);

// Removes the handler's class and its entries under the file types; a file type key is removed
// too when nothing else is left in it, and an entry that names another class is left alone.
// S_OK when nothing was registered.
HRESULT unregisterHandler();

}  // namespace texthumb
