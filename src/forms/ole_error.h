// Turning COM failure codes into our error classes.
#pragma once

#include <windows.h>

#include <string>

namespace forms {

// The system's message text for `code`, without trailing blanks, line ends and full stops;
// empty when the system has none.
std::string SystemMessage(HRESULT code);

// The text an OLE error carries: the system's message, else "OLE error %.8x".
std::string OleErrorText(HRESULT code);

// Trims trailing characters of code 32 or below and full stops.
std::string TrimErrorText(const std::string& text);

// Raises EOleSysError for a failure code.
[[noreturn]] void RaiseOleSysError(HRESULT code);

// Raises for a negative code: with the description, source and help file the object left in
// the thread's error information when there is one, else as RaiseOleSysError.
void CheckOleResult(HRESULT code);

}  // namespace forms
