// The error classes of our forms layer. Every error the program raises is one of these; the
// application object's error reports show their message (and, at top level, their class name).
#pragma once

#include <stdexcept>
#include <string>

namespace forms {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
  virtual const char* ClassName() const { return "Exception"; }
};

#define FORMS_ERROR_CLASS(Name, Base)                                   \
  class Name : public Base {                                            \
   public:                                                              \
    using Base::Base;                                                   \
    const char* ClassName() const override { return #Name; }           \
  };

// Stream and file errors.
FORMS_ERROR_CLASS(EStreamError, Exception)
FORMS_ERROR_CLASS(EFOpenError, EStreamError)
FORMS_ERROR_CLASS(EFCreateError, EStreamError)
FORMS_ERROR_CLASS(EReadError, EStreamError)
FORMS_ERROR_CLASS(EWriteError, EStreamError)
FORMS_ERROR_CLASS(EOutOfMemory, Exception)
// A string list indexed past its end.
FORMS_ERROR_CLASS(EStringListError, Exception)
// Registry access.
FORMS_ERROR_CLASS(ERegistryException, Exception)
// COM: an interface the object does not have; a failure code; a failure with a description.
FORMS_ERROR_CLASS(EIntfCastError, Exception)
FORMS_ERROR_CLASS(EOleError, Exception)

#undef FORMS_ERROR_CLASS

class EOleSysError : public EOleError {
 public:
  EOleSysError(const std::string& message, long code) : EOleError(message), code_(code) {}
  const char* ClassName() const override { return "EOleSysError"; }
  long ErrorCode() const { return code_; }

 private:
  long code_;
};

class EOleException : public EOleSysError {
 public:
  EOleException(const std::string& message, long code, std::string source, std::string help_file,
                int help_context)
      : EOleSysError(message, code),
        source_(std::move(source)),
        help_file_(std::move(help_file)),
        help_context_(help_context) {}
  const char* ClassName() const override { return "EOleException"; }
  const std::string& Source() const { return source_; }
  const std::string& HelpFile() const { return help_file_; }
  int HelpContext() const { return help_context_; }

 private:
  std::string source_;
  std::string help_file_;
  int help_context_;
};

// The message as the default error report shows it: a full stop is added when the last
// character's code is above that of ".".
std::string WithFullStop(const std::string& message);

}  // namespace forms
