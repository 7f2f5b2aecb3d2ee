// Explorer's part in drawing a thumbnail, played under wine: the handler is found as Explorer
// finds it (the class named under the file type's ShellEx key, its server under the class),
// created, handed the file as a stream and asked for a thumbnail of the given size.
//   thumbnail_harness SIZE OUT FILE...   each FILE's bitmap as OUT\<name>.tga (32-bit, bottom
//                                        up), and one line each: "NAME: W x H ARGB" or
//                                        "NAME: failed 0xHRESULT"
//   thumbnail_harness --calls FILE       the handler's answers to calls out of order
// The first line says where the class was found. Wine's HKEY_CLASSES_ROOT may not show the
// per-user classes that a registration without administrator rights writes, so a key missing
// there is read from HKEY_CURRENT_USER\Software\Classes, as Windows merges them.
// Exit status 0 when every call went as expected (a refused file is expected), 1 when not, 2 when
// the handler was not found.
#include <windows.h>

#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kThumbnailEntry[] = L"ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}";

// The default value of `key` below the class root, or of the same key among the user's classes.
std::wstring classesValue(const std::wstring& key, bool& perUser) {
  wchar_t text[MAX_PATH * 2] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) ==
      ERROR_SUCCESS) {
    return text;
  }
  size = sizeof text - sizeof(wchar_t);
  const std::wstring user = L"Software\\Classes\\" + key;
  if (RegGetValueW(HKEY_CURRENT_USER, user.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) ==
      ERROR_SUCCESS) {
    perUser = true;
    return text;
  }
  return {};
}

struct Found {
  CLSID clsid{};
  std::wstring server;
  bool perUser = false;
};

bool findHandler(const std::wstring& fileType, Found& found) {
  const std::wstring clsid = classesValue(fileType + L"\\" + kThumbnailEntry, found.perUser);
  if (clsid.empty() || FAILED(CLSIDFromString(clsid.c_str(), &found.clsid))) return false;
  found.server = classesValue(L"CLSID\\" + clsid + L"\\InprocServer32", found.perUser);
  return !found.server.empty();
}

// CoCreateInstance, as Explorer creates it; where the class root does not show the class, its
// server's own class factory, which is what CoCreateInstance would call.
HRESULT createHandler(const Found& found, IInitializeWithStream** handler) {
  HRESULT result =
      CoCreateInstance(found.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(handler));
  if (result != REGDB_E_CLASSNOTREG) return result;
  static bool told = false;
  if (!told)
    std::printf("CoCreateInstance does not know the class: its server's factory instead\n");
  told = true;
  const HMODULE server = LoadLibraryW(found.server.c_str());
  if (server == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  const auto get = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(server, "DllGetClassObject")));
  if (get == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  IClassFactory* factory = nullptr;
  result = get(found.clsid, IID_PPV_ARGS(&factory));
  if (FAILED(result)) return result;
  result = factory->CreateInstance(nullptr, IID_PPV_ARGS(handler));
  factory->Release();
  return result;
}

std::wstring fileType(const std::wstring& path) {
  const std::size_t dot = path.find_last_of(L'.');
  const std::size_t slash = path.find_last_of(L"\\/");
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  return path.substr(dot);
}

std::wstring baseName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::string narrow(const std::wstring& wide) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
  return text;
}

// The bitmap as a 32-bit TGA of its rows bottom row first, alpha as it stands; false unless it
// is a bottom-up 32-bit DIB section.
bool writeTga(HBITMAP bitmap, const std::wstring& path, LONG& width, LONG& height) {
  DIBSECTION dib{};
  if (GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBits == nullptr ||
      dib.dsBmih.biBitCount != 32 || dib.dsBmih.biHeight <= 0) {
    return false;
  }
  width = dib.dsBmih.biWidth;
  height = dib.dsBmih.biHeight;
  uint8_t header[18] = {};
  header[2] = 2;  // uncompressed true colour
  header[12] = static_cast<uint8_t>(width);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height);
  header[15] = static_cast<uint8_t>(height >> 8);
  header[16] = 32;
  header[17] = 8;  // 8 alpha bits, bottom-left origin
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (out == nullptr) return false;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  const bool written = std::fwrite(header, sizeof header, 1, out) == 1 &&
                       std::fwrite(dib.dsBm.bmBits, bytes, 1, out) == 1;
  return std::fclose(out) == 0 && written;
}

HRESULT thumbnailOf(const Found& found, const std::wstring& file, UINT side, HBITMAP* bitmap,
                    WTS_ALPHATYPE* alpha) {
  IStream* stream = nullptr;
  HRESULT result = SHCreateStreamOnFileEx(file.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                          FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream);
  if (FAILED(result)) return result;
  IInitializeWithStream* handler = nullptr;
  result = createHandler(found, &handler);
  if (SUCCEEDED(result)) result = handler->Initialize(stream, STGM_READ);
  // Explorer lets go of the stream once the handler holds it.
  stream->Release();
  IThumbnailProvider* provider = nullptr;
  if (SUCCEEDED(result)) result = handler->QueryInterface(IID_PPV_ARGS(&provider));
  if (SUCCEEDED(result)) result = provider->GetThumbnail(side, bitmap, alpha);
  if (provider != nullptr) provider->Release();
  if (handler != nullptr) handler->Release();
  return result;
}

int thumbnails(const Found& found, UINT side, const std::wstring& out,
               const std::vector<std::wstring>& files) {
  int status = 0;
  for (const std::wstring& file : files) {
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    const HRESULT result = thumbnailOf(found, file, side, &bitmap, &alpha);
    const std::string name = narrow(baseName(file));
    if (FAILED(result)) {
      if (bitmap != nullptr) {
        std::printf("%s: failed 0x%08lX but gave a bitmap\n", name.c_str(), result);
        status = 1;
      } else {
        std::printf("%s: failed 0x%08lX\n", name.c_str(), result);
      }
      continue;
    }
    LONG width = 0;
    LONG height = 0;
    if (bitmap == nullptr ||
        !writeTga(bitmap, out + L"\\" + baseName(file) + L".tga", width, height)) {
      std::printf("%s: succeeded without a bottom-up 32-bit DIB section\n", name.c_str());
      status = 1;
    } else {
      std::printf("%s: %ld x %ld %s\n", name.c_str(), width, height,
                  alpha == WTSAT_ARGB  ? "ARGB"
                  : alpha == WTSAT_RGB ? "RGB"
                                       : "unknown");
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  return status;
}

// Calls out of their order, and the same call twice: each one's HRESULT, and whether a second
// thumbnail from one handler is the first again.
int calls(const Found& found, const std::wstring& file) {
  int status = 0;
  const auto expect = [&](const char* what, HRESULT got, HRESULT want) {
    std::printf("%s: 0x%08lX\n", what, got);
    if (got != want) {
      std::printf("  expected 0x%08lX\n", want);
      status = 1;
    }
  };
  IInitializeWithStream* handler = nullptr;
  HRESULT result = createHandler(found, &handler);
  if (FAILED(result)) {
    std::printf("cannot create the handler: 0x%08lX\n", result);
    return 1;
  }
  IThumbnailProvider* provider = nullptr;
  handler->QueryInterface(IID_PPV_ARGS(&provider));
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  expect("thumbnail before Initialize", provider->GetThumbnail(64, &bitmap, &alpha), E_UNEXPECTED);
  expect("Initialize without a stream", handler->Initialize(nullptr, STGM_READ), E_INVALIDARG);
  IStream* stream = nullptr;
  SHCreateStreamOnFileEx(file.c_str(), STGM_READ, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream);
  expect("Initialize", handler->Initialize(stream, STGM_READ), S_OK);
  expect("Initialize again", handler->Initialize(stream, STGM_READ),
         HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
  stream->Release();
  expect("no place for the bitmap", provider->GetThumbnail(64, nullptr, &alpha), E_POINTER);
  expect("size 0", provider->GetThumbnail(0, &bitmap, &alpha), E_INVALIDARG);
  std::vector<uint8_t> first;
  for (int round = 0; round < 2; ++round) {
    bitmap = nullptr;
    result = provider->GetThumbnail(64, &bitmap, &alpha);
    expect(round == 0 ? "thumbnail" : "thumbnail again", result, S_OK);
    DIBSECTION dib{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib) {
      status = 1;
      continue;
    }
    const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
    const std::vector<uint8_t> pixels(
        bits, bits + static_cast<std::size_t>(dib.dsBmih.biWidth) * dib.dsBmih.biHeight * 4);
    if (round == 0) {
      first = pixels;
    } else if (pixels != first) {
      std::printf("the second thumbnail differs from the first\n");
      status = 1;
    }
    DeleteObject(bitmap);
  }
  provider->Release();
  handler->Release();
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || (std::wstring(argv[1]) != L"--calls" && argc < 4)) {
    std::fprintf(stderr, "usage: thumbnail_harness SIZE OUT FILE... | --calls FILE\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool callsMode = std::wstring(argv[1]) == L"--calls";
  const std::vector<std::wstring> files(argv + (callsMode ? 2 : 3), argv + argc);
  Found found;
  if (!findHandler(fileType(files[0]), found)) {
    std::printf("no thumbnail handler for %s files\n", narrow(fileType(files[0])).c_str());
    return 2;
  }
  std::printf("handler %s, found among the %s classes\n", narrow(found.server).c_str(),
              found.perUser ? "user's" : "merged");
  for (const std::wstring& file : files) {
    Found other;
    if (!findHandler(fileType(file), other) || other.server != found.server) {
      std::printf("%s: another handler, or none\n", narrow(baseName(file)).c_str());
      return 2;
    }
  }
  const int status = callsMode
                         ? calls(found, files[0])
                         : thumbnails(found, static_cast<UINT>(_wtoi(argv[1])), argv[2], files);
  CoUninitialize();
  return status;
}
