// UTF-8, the texts of the check code, to and from UTF-16, the texts of the
// Windows interfaces.
#pragma once

#include <string>
#include <string_view>

namespace talu::platform::win32 {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's message text for an error number, without its line end; empty
// when the system has none. module: a DLL whose own message table to ask
// first (nullptr: only the system's).
std::string SystemMessageText(unsigned long error, const wchar_t* module = nullptr);

}  // namespace talu::platform::win32
