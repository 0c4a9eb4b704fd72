/*
 * Carries a forms program from start to end: Initialize, then the forms through AdoptForm, then
 * Run, then Finalize. Run takes one message at a time through HandleMessage, which offers it to
 * the hook, then to the dialog keys of the form it belongs to, and dispatches it last. A standard
 * exception thrown on the way is shown by HandleException, and the loop goes on with the next
 * message.
 */
#include "forms/application.h"

#include <objbase.h>

#include "forms/exceptions.h"
#include "forms/form.h"

namespace forms {

namespace {

const char kApplicationWindowClass[] = "TApplication";

LRESULT CALLBACK ApplicationWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

std::string MessageOf(const std::exception& error) { return error.what(); }

// Picks the name for the top-level error box: a std::bad_alloc gives "EOutOfMemory", a plain
// std::runtime_error "Exception".
const char* ClassNameOf(const std::exception& error) {
  if (auto* e = dynamic_cast<const Exception*>(&error)) return e->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "EOutOfMemory";
  return "Exception";
}

std::string ModuleName() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

}  // namespace

Application& Application::Instance() {
  static Application application;
  return application;
}

void Application::Initialize() {
  const HRESULT hr = CoInitialize(nullptr);
  // S_FALSE, for COM already started on this thread, counts as success as well and has to be
  // balanced by CoUninitialize too; a failed call must not be.
  com_initialized_ = SUCCEEDED(hr);

  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = ApplicationWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kApplicationWindowClass;
  RegisterClassA(&wc);
  // The application's own window stays hidden and has no size; it carries the title.
  handle_ = CreateWindowExA(0, kApplicationWindowClass, title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                            nullptr, nullptr, instance, nullptr);
}

void Application::Finalize() {
  // Forms go in the reverse order of their creation.
  while (!forms_.empty()) {
    Form* form = forms_.back();
    // Taken off the list first, so the form is no longer in it while its destruction code runs.
    forms_.pop_back();
    form->BeforeDestruction();
    delete form;
  }
  main_form_ = nullptr;
  if (handle_) {
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
  if (com_initialized_) {
    CoUninitialize();
    com_initialized_ = false;
  }
}

void Application::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextA(handle_, title_.c_str());
}

void Application::AdoptForm(Form* form) {
  forms_.push_back(form);
  // main_form_ is set after this call, so MainForm() is still null during the first form's
  // AfterConstruction.
  form->AfterConstruction();
  if (!main_form_) {
    main_form_ = form;
    form->HandleNeeded();
  }
}

void Application::Run() {
  if (!main_form_) return;
  try {
    main_form_->Show();
  } catch (const std::exception& e) {
    HandleException(e);
  }
  while (!terminated_) {
    try {
      HandleMessage();
    } catch (const std::exception& e) {
      HandleException(e);
    }
  }
}

void Application::HandleMessage() {
  MSG msg;
  // With nothing queued it sleeps until something arrives and returns, leaving Run to test
  // terminated_ and call again.
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    WaitMessage();
    return;
  }
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return;
  }
  bool handled = false;
  if (on_message_) on_message_(msg, handled);
  if (handled) return;
  // Dialog navigation (Tab, Enter for the default button) for the form the message is for: the
  // form's own keys first, then the dialog manager's.
  if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR) {
    HWND top = GetAncestor(msg.hwnd, GA_ROOT);
    for (Form* form : forms_) {
      if (form->Handle() == top && form->WantsDialogNavigation()) {
        if (form->HandleDialogKey(msg)) return;
        if (IsDialogMessageA(top, &msg)) return;
        break;
      }
    }
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

// WM_QUIT is delivered only once the queue holds no other posted messages, so those are still
// handled first.
void Application::Terminate() { PostQuitMessage(0); }

void Application::HandleException(const std::exception& error) {
  HWND owner = GetActiveWindow();
  if (!owner) owner = handle_;
  const std::string text = WithFullStop(MessageOf(error));
  MessageBoxA(owner, text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

void Application::ReportTopLevelError(const std::exception& error) {
  const std::string text = std::string("Exception ") + ClassNameOf(error) + " in module " + ModuleName() +
                           ".\r\n" + WithFullStop(MessageOf(error));
  MessageBoxA(nullptr, text.c_str(), "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  // Ends the process from here, so Finalize is not reached.
  ExitProcess(1);
}

}  // namespace forms
