/*
 * Turns COM failure codes into exceptions with readable text. CheckOleResult prefers the
 * description the failing object left for the thread; otherwise RaiseOleSysError takes the
 * system's message, or the bare code in hexadecimal when there is none.
 */
#include "forms/ole_error.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>

#include "forms/exceptions.h"

namespace forms {

namespace {

std::string FromWide(const wchar_t* text) {
  if (!text) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminator, so 1 means an empty text and 0 a failed conversion.
  if (n <= 1) return std::string();
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

// "Access is denied.", followed by a line end, becomes "Access is denied". The unsigned cast keeps
// characters above 127 from comparing as negative and being trimmed.
std::string TrimErrorText(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && (static_cast<unsigned char>(text[end - 1]) <= 32 || text[end - 1] == '.')) --end;
  return text.substr(0, end);
}

std::string SystemMessage(HRESULT code) {
  char* buffer = nullptr;
  // Inserts are ignored because no arguments are passed for placeholders such as %1. The system
  // allocates the buffer, which LocalFree returns.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (n && buffer) text.assign(buffer, n);
  if (buffer) LocalFree(buffer);
  return TrimErrorText(text);
}

std::string OleErrorText(HRESULT code) {
  std::string text = SystemMessage(code);
  if (text.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "OLE error %.8lx", static_cast<unsigned long>(code));
    text = fallback;
  }
  return text;
}

void RaiseOleSysError(HRESULT code) { throw EOleSysError(OleErrorText(code), code); }

void CheckOleResult(HRESULT code) {
  if (code >= 0) return;
  IErrorInfo* info = nullptr;
  // GetErrorInfo also clears the thread's error object, so a later failure cannot pick up this
  // description.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr, source = nullptr, help_file = nullptr;
    DWORD help_context = 0;
    info->GetDescription(&description);
    info->GetSource(&source);
    info->GetHelpFile(&help_file);
    info->GetHelpContext(&help_context);
    info->Release();
    const std::string text = TrimErrorText(FromWide(description));
    const std::string src = FromWide(source), help = FromWide(help_file);
    // Freed before the throw, once the texts have been copied.
    SysFreeString(description);
    SysFreeString(source);
    SysFreeString(help_file);
    if (!text.empty()) throw EOleException(text, code, src, help, static_cast<int>(help_context));
  }
  RaiseOleSysError(code);
}

}  // namespace forms
