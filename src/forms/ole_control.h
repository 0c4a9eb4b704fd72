// The ActiveX control host: a windowed control of ours that creates a COM control by its class
// identifier, makes it live (client site, persisted state, event and property-change sinks,
// in-place activation as a child window) and gives access to its properties by dispatch
// identifier. A typed wrapper derives from it and answers with its control-data record.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "forms/control.h"

namespace forms {

class OleControl;

// A handler slot for one event of the control. It receives the wrapper and the event's
// arguments as the control sent them.
using OleEventSlot = std::function<void(OleControl& sender, DISPPARAMS& arguments)>;

// What the host needs to know of the control it hosts; one constant record per wrapper class.
struct OleControlData {
  CLSID class_id;
  IID event_iid;
  int event_count;
  const DISPID* event_dispids;  // in the order of the wrapper's event slots
  DWORD flags;                  // which of the host's standard properties are tied to the control's
  int version;                  // 401: the record carries the position of the first event slot
  OleEventSlot* first_event_slot;  // filled in by the wrapper at each construction
};

// When the system has no class of a given identifier, a built-in class object may stand in:
// the host then registers it for the process (CoRegisterClassObject) and asks COM again, so
// that the control is still created through COM.
void RegisterFallbackClass(const CLSID& class_id, IClassFactory* factory);

class OleControl : public WinControl {
 public:
  ~OleControl() override;

  // The control's persisted state from the layout, handed to it unchanged when it is made
  // live; without one it is initialised as new.
  void SetControlData(std::vector<std::uint8_t> block) { control_data_block_ = std::move(block); }

  // Property access by dispatch identifier through the control's IDispatch.
  void SetProperty(DISPID dispid, VARIANT& value);
  void GetProperty(DISPID dispid, VARIANT* value);

  // The control's object as IDispatch, made live first. Not counted: the host keeps it.
  IDispatch* ControlDispatch();
  IOleObject* OleObject() const { return ole_object_; }

  // Makes the control live (step by step: client site, persisted state, interfaces, sinks) and
  // activates it in place inside the parent's window.
  void CreateControl();

  // Called by the host's event sink for every event the control fires.
  void DispatchEvent(DISPID dispid, DISPPARAMS& arguments);

 protected:
  explicit OleControl(WinControl* parent);

  // The one operation a wrapper overrides: it returns its control-data record, with the
  // position of its first event slot written in.
  virtual const OleControlData& InitControlData() = 0;

  // Creates the control: to be called by the wrapper's constructor (the record must be ready).
  void CreateInstance();

  HWND CreateWindowHandle(HWND parent_window) override;
  void BeforeHandleDestroyed() override;
  void ApplyBounds() override;

 private:
  class Site;
  class EventSink;

  void ConnectSinks();
  void DisconnectSinks();
  void Resize();
  bool Live() const { return dispatch_ != nullptr; }

  const OleControlData* data_ = nullptr;
  std::vector<std::uint8_t> control_data_block_;
  IOleObject* ole_object_ = nullptr;
  IOleControl* ole_control_ = nullptr;
  IDispatch* dispatch_ = nullptr;
  IOleInPlaceObject* in_place_ = nullptr;
  Site* site_ = nullptr;
  EventSink* event_sink_ = nullptr;
  IConnectionPoint* event_point_ = nullptr;
  DWORD event_cookie_ = 0;
  IConnectionPoint* property_point_ = nullptr;
  DWORD property_cookie_ = 0;
  HWND parent_window_ = nullptr;
  HWND control_window_ = nullptr;

  friend class Site;
};

}  // namespace forms
