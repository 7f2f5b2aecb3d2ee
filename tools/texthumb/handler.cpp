#include "tools/texthumb/handler.h"

#include <propsys.h>
#include <thumbcache.h>

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "texture/thumbnail.h"

namespace texthumb {
namespace {

std::atomic<LONG> handlers{0};

// The stream's bytes from its start. Too large a stream is refused by the size it states
// before any is read, and one that states none is read no further than that size.
HRESULT readStream(IStream* stream, std::vector<uint8_t>& bytes) {
  LARGE_INTEGER start{};
  // A stream that cannot seek is read from where it stands, which for a new one is its start.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  STATSTG stat{};
  if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
    if (stat.cbSize.QuadPart > kLargestFile) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    bytes.reserve(static_cast<std::size_t>(stat.cbSize.QuadPart));
  }
  constexpr ULONG kChunk = 1u << 20;
  for (;;) {
    const std::size_t held = bytes.size();
    if (held >= kLargestFile) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    bytes.resize(held + kChunk);
    ULONG got = 0;
    const HRESULT read = stream->Read(bytes.data() + held, kChunk, &got);
    bytes.resize(held + got);
    if (FAILED(read)) return read;
    if (read == S_FALSE || got == 0) return S_OK;
  }
}

// A file that is no texture, or a damaged one, is invalid data to Explorer.
HRESULT problemResult(const texture::Problem& problem) {
  const bool noMemory =
      problem.why == texture::Why::refused && problem.result == convert::Result::noMemory;
  return noMemory ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

// A bottom-up 32-bit DIB section holds rows bottom row first, as the thumbnail's pixels are.
HRESULT makeBitmap(const texture::Thumbnail& thumbnail, HBITMAP* bitmap) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(thumbnail.sides.width);
  info.bmiHeader.biHeight = static_cast<LONG>(thumbnail.sides.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (made == nullptr || bits == nullptr) return E_OUTOFMEMORY;
  std::memcpy(bits, thumbnail.pixels.data(), thumbnail.pixels.size());
  *bitmap = made;
  return S_OK;
}

class Handler final : public IInitializeWithStream, public IThumbnailProvider {
 public:
  Handler() { ++handlers; }
  ~Handler() {
    if (stream_ != nullptr) stream_->Release();
    --handlers;
  }
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  IFACEMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IInitializeWithStream)) {
      *object = static_cast<IInitializeWithStream*>(this);
    } else if (iid == __uuidof(IThumbnailProvider)) {
      *object = static_cast<IThumbnailProvider*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  IFACEMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  IFACEMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // Keeps the stream; it is read when the thumbnail is asked for.
  IFACEMETHODIMP Initialize(IStream* stream, DWORD /*mode*/) override {
    if (stream == nullptr) return E_INVALIDARG;
    if (stream_ != nullptr) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    stream_ = stream;
    stream_->AddRef();
    return S_OK;
  }

  IFACEMETHODIMP GetThumbnail(UINT side, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override {
    if (bitmap == nullptr || alpha == nullptr) return E_POINTER;
    *bitmap = nullptr;
    *alpha = WTSAT_UNKNOWN;
    if (stream_ == nullptr) return E_UNEXPECTED;
    if (side == 0) return E_INVALIDARG;
    try {
      std::vector<uint8_t> file;
      if (const HRESULT read = readStream(stream_, file); FAILED(read)) return read;
      const texture::Thumbnail thumbnail = texture::thumbnailOf(file, side);
      if (thumbnail.failed()) return problemResult(thumbnail.problem);
      if (const HRESULT made = makeBitmap(thumbnail, bitmap); FAILED(made)) return made;
      *alpha = WTSAT_ARGB;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  std::atomic<ULONG> references_{1};
  IStream* stream_ = nullptr;
};

}  // namespace

HRESULT createHandler(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  Handler* handler = new (std::nothrow) Handler;
  if (handler == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = handler->QueryInterface(iid, object);
  handler->Release();
  return result;
}

LONG liveHandlers() {
  return handlers.load();
}

}  // namespace texthumb
