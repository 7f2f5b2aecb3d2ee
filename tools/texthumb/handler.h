// The thumbnail handler Explorer creates for each file it shows: given the file as a stream, it
// draws the texture as a 32-bit bitmap with straight alpha (WTSAT_ARGB). Each object serves one
// file and keeps nothing once it is released; a file that is not a texture, or a damaged one,
// gives a failure HRESULT and no bitmap.
#pragma once

#include <windows.h>

#include <unknwn.h>

namespace texthumb {

// The class Explorer asks for, registered under the file types' ShellEx keys.
// {55328F75-441C-428D-B867-3CD839461CB4}
inline constexpr CLSID kHandlerClass = {
    0x55328f75, 0x441c, 0x428d, {0xb8, 0x67, 0x3c, 0xd8, 0x39, 0x46, 0x1c, 0xb4}};
inline constexpr wchar_t kHandlerClassText[] = L"{55328F75-441C-428D-B867-3CD839461CB4}";

// The largest file the handler reads: a texture is far smaller, and a stream that says it is
// larger is refused before anything is allocated for it.
inline constexpr ULONGLONG kLargestFile = ULONGLONG{512} << 20;

// A new handler object, with one reference, answering to `iid`.
HRESULT createHandler(REFIID iid, void** object);

// Handler objects alive: the DLL may be unloaded when none are (DllCanUnloadNow).
LONG liveHandlers();

}  // namespace texthumb
