// The application object: COM for the user-interface thread, the title, the forms it owns, the
// message loop with its one application-wide message hook, and the two error reports.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace forms {

class Form;

class Application {
 public:
  // The one application object of the process.
  static Application& Instance();

  // Start-up: COM as a single-threaded apartment on this thread, and the application's own
  // top-level window.
  void Initialize();
  // Destroys the forms (their destroy events run), then the application window, then ends COM
  // when it was started.
  void Finalize();

  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }
  HWND Handle() const { return handle_; }

  // Constructs a form of class T; its create event runs during construction. The first form
  // becomes the main form and gets its window at once. An error in the construction itself
  // leaves this call; `*reference` stays null then.
  template <class T>
  void CreateForm(T** reference) {
    *reference = nullptr;
    T* form = new T();
    AdoptForm(form);
    *reference = form;
  }

  Form* MainForm() const { return main_form_; }

  // Shows the main form and dispatches messages until termination; returns at once without a
  // main form.
  void Run();
  // Requests the end of the message loop: posts a quit message to the thread.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The application-wide message hook: every message the loop takes from the queue, the quit
  // message excepted, passes it before it is dispatched; setting `handled` skips dispatching.
  using MessageHook = std::function<void(MSG& message, bool& handled)>;
  void SetOnMessage(MessageHook hook) { on_message_ = std::move(hook); }

  // The default error report for errors inside event handlers: a message box captioned with
  // the title, error icon, OK, the message with the full-stop rule.
  void HandleException(const std::exception& error);

  // The top-level report for an error that escaped the start of the program: a task-modal
  // "Application Error" box naming the error; the program then ends with exit code 1.
  [[noreturn]] static void ReportTopLevelError(const std::exception& error);

 private:
  Application() = default;
  void AdoptForm(Form* form);
  void HandleMessage();

  std::string title_;
  HWND handle_ = nullptr;
  bool com_initialized_ = false;
  bool terminated_ = false;
  Form* main_form_ = nullptr;
  std::vector<Form*> forms_;
  MessageHook on_message_;
};

}  // namespace forms
