#include "platform/win32/text.h"

#include "platform/win32/windows_headers.h"

namespace talu::platform::win32 {

namespace {

// Longer than any system message; a longer one is cut, not lost.
constexpr DWORD kMessageCapacity = 1024;

bool IsTrailingSpace(wchar_t c) { return c == L'\r' || c == L'\n' || c == L' ' || c == L'\t'; }

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

std::string SystemMessageText(unsigned long error, const wchar_t* module) {
  wchar_t buffer[kMessageCapacity] = {};
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE source = nullptr;
  if (module) {
    source = GetModuleHandleW(module);
    if (source) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  DWORD length = FormatMessageW(flags, source, error, 0, buffer, kMessageCapacity, nullptr);
  while (length > 0 && IsTrailingSpace(buffer[length - 1])) --length;
  return Utf8FromWide(std::wstring_view(buffer, length));
}

}  // namespace talu::platform::win32
