/*
 * Hosts a COM control inside a window of the library. CreateInstance makes the object and has to
 * come first; CreateControl gives it a site, its state and the sinks; CreateWindowHandle then
 * activates it in the parent window and returns the window the control made. The control calls
 * back through two counted objects, Site and EventSink, which point to the host without owning it
 * and are detached when the host goes. Property access goes out through the control's IDispatch,
 * and events come back through EventSink to DispatchEvent.
 */
#include "forms/ole_control.h"

#include <cstring>
#include <map>

#include "forms/exceptions.h"
#include "forms/ole_error.h"

namespace forms {

namespace {

// GUID has no ordering of its own, and the map needs one. Comparing the 16 bytes gives an
// arbitrary but consistent order, which is enough for lookup.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

// A local static is built on first use, so a class can be registered even while other static
// objects are still being constructed.
std::map<GUID, IClassFactory*, GuidLess>& FallbackClasses() {
  static std::map<GUID, IClassFactory*, GuidLess> classes;
  return classes;
}

// Clearing the pointer makes a second call do nothing, and keeps the null tests elsewhere in the
// host truthful.
template <class T>
void ReleaseAndClear(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace

void RegisterFallbackClass(const CLSID& class_id, IClassFactory* factory) {
  // The map keeps the factory for later CreateInstance calls, so it holds a reference of its own.
  factory->AddRef();
  FallbackClasses()[class_id] = factory;
}

// ---- the client site ------------------------------------------------------------------------
// One object serves the control as its client site, in-place site, control site, ambient
// property source and property-change sink, and as the in-place frame.

class OleControl::Site final : public IOleClientSite,
                         public IOleInPlaceSite,
                         public IOleControlSite,
                         public IDispatch,
                         public IPropertyNotifySink,
                         public IOleInPlaceFrame {
 public:
  explicit Site(OleControl* host) : host_(host) {}
  // The control may hold references to the site after the host is gone. From here on the methods
  // that use host_ find it null and answer without it.
  void Detach() { host_ = nullptr; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    // The class inherits IUnknown along several paths, so each answer needs the cast that selects
    // the right base. IUnknown always goes through IOleClientSite, because COM compares that
    // pointer to decide whether two interfaces belong to one object.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) *out = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IOleControlSite) *out = static_cast<IOleControlSite*>(this);
    else if (riid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
    else if (riid == IID_IPropertyNotifySink) *out = static_cast<IPropertyNotifySink*>(this);
    else if (riid == IID_IOleInPlaceFrame || riid == IID_IOleInPlaceUIWindow) *out = static_cast<IOleInPlaceFrame*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return S_OK; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
    *m = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** c) override {
    *c = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the in-place site and the frame)
  STDMETHODIMP GetWindow(HWND* w) override {
    *w = host_ ? host_->parent_window_ : nullptr;
    // There is no window after Detach, nor while the control is made live by a property access
    // before CreateWindowHandle has stored the parent.
    return *w ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override {
    // The frame pointer handed out below is this same object, and the caller releases it when
    // done. A null document window tells the control that the frame is also its document window.
    AddRef();
    *frame = static_cast<IOleInPlaceFrame*>(this);
    *doc = nullptr;
    if (host_) {
      *pos = RECT{host_->left_, host_->top_, host_->left_ + host_->width_, host_->top_ + host_->height_};
      *clip = *pos;
    }
    if (info) {
      info->fMDIApp = FALSE;
      info->hwndFrame = host_ ? host_->parent_window_ : nullptr;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
    // The control asks for a new rectangle and waits for the container to confirm it; the request
    // is granted as it stands. During the first activation in_place_ is not yet fetched, and the
    // call only reports success.
    if (host_ && host_->in_place_) host_->in_place_->SetObjectRects(rect, rect);
    return S_OK;
  }

  // IOleControlSite
  STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
  STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
  STDMETHODIMP GetExtendedControl(IDispatch** d) override {
    *d = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  // S_FALSE says that the site did not use the key, so the control goes on to handle it itself.
  STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
  STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }

  // IDispatch: the ambient properties. The control runs in user mode; for everything else the
  // control keeps its own defaults.
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** t) override {
    *t = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (dispid == DISPID_AMBIENT_USERMODE && result) {
      VariantInit(result);
      result->vt = VT_BOOL;
      // The Automation value for true is -1, not the C++ value 1.
      result->boolVal = VARIANT_TRUE;
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // IPropertyNotifySink: the host keeps no copy of the control's properties, so a change
  // needs nothing.
  STDMETHODIMP OnChanged(DISPID) override { return S_OK; }
  STDMETHODIMP OnRequestEdit(DISPID) override { return S_OK; }

  // IOleInPlaceUIWindow / IOleInPlaceFrame: no menus, no tool space.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  // Private, so that the object can only end through Release, when the last reference goes.
  ~Site() = default;
  OleControl* host_;
  // Starts at 1 for the creator: CreateControl stores the new site without AddRef, and the host's
  // destructor gives that reference back.
  LONG refs_ = 1;
};

// ---- the event sink -------------------------------------------------------------------------

class OleControl::EventSink final : public IDispatch {
 public:
  EventSink(OleControl* host, const IID& event_iid) : host_(host), event_iid_(event_iid) {}
  void Detach() { host_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    // A connection point usually asks a sink for the event interface itself. That is a dispatch
    // interface whose events all arrive through Invoke, so the IDispatch pointer serves for it
    // too.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == event_iid_) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** t) override {
    *t = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    // An event that arrives after Detach is accepted and dropped. Missing arguments become an
    // empty DISPPARAMS, because DispatchEvent takes a reference.
    if (host_) {
      DISPPARAMS none{};
      host_->DispatchEvent(dispid, params ? *params : none);
    }
    return S_OK;
  }

 private:
  ~EventSink() = default;
  OleControl* host_;
  IID event_iid_;
  LONG refs_ = 1;
};

// ---- the host ---------------------------------------------------------------------------------

OleControl::OleControl(WinControl* parent) : WinControl(parent) {}

OleControl::~OleControl() {
  DestroyHandle();
  if (ole_object_) {
    // Closing without saving comes before the site is withdrawn, so the control can still call its
    // site while it shuts down.
    ole_object_->Close(OLECLOSE_NOSAVE);
    ole_object_->SetClientSite(nullptr);
  }
  DisconnectSinks();
  ReleaseAndClear(in_place_);
  ReleaseAndClear(dispatch_);
  ReleaseAndClear(ole_control_);
  ReleaseAndClear(ole_object_);
  if (site_) {
    // Detached before the release, since the control may still hold a reference and the site would
    // then outlive this host.
    site_->Detach();
    site_->Release();
    site_ = nullptr;
  }
}

void OleControl::CreateInstance() {
  // The record is kept by address and read again by ConnectSinks and DispatchEvent, so it has to
  // live as long as the host.
  data_ = &InitControlData();
  const DWORD contexts = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  HRESULT hr = CoCreateInstance(data_->class_id, nullptr, contexts, IID_IOleObject, reinterpret_cast<void**>(&ole_object_));
  if (hr == REGDB_E_CLASSNOTREG) {
    // Registered for the process from now on; a registration ends with the apartment that
    // made it, so a later apartment that finds no class registers it again.
    auto fallback = FallbackClasses().find(data_->class_id);
    DWORD cookie = 0;
    // Without a fallback, or when its registration fails, hr keeps the class-not-registered code
    // and is raised below.
    if (fallback != FallbackClasses().end() &&
        SUCCEEDED(CoRegisterClassObject(data_->class_id, fallback->second, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie))) {
      hr = CoCreateInstance(data_->class_id, nullptr, contexts, IID_IOleObject, reinterpret_cast<void**>(&ole_object_));
    }
  }
  if (FAILED(hr)) {
    ole_object_ = nullptr;
    RaiseOleSysError(hr);
  }
}

void OleControl::CreateControl() {
  // Live becomes true once step 3 has stored dispatch_. Both ControlDispatch and
  // CreateWindowHandle call this method, and whichever comes second finds the work done.
  if (Live()) return;
  if (!ole_object_) RaiseOleSysError(E_UNEXPECTED);
  if (!site_) site_ = new Site(this);

  // 1. The client site first, as controls that are "set client site first" expect.
  CheckOleResult(ole_object_->SetClientSite(static_cast<IOleClientSite*>(site_)));

  // 2. The persisted state, byte for byte, or a new state.
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(ole_object_->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
    HRESULT hr;
    if (control_data_block_.empty()) {
      hr = persist->InitNew();
    } else {
      IStream* stream = nullptr;
      hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
      if (SUCCEEDED(hr)) {
        ULONG written = 0;
        stream->Write(control_data_block_.data(), static_cast<ULONG>(control_data_block_.size()), &written);
        // Writing left the stream's position at the end of the block; Load reads from the current
        // position, so it has to go back to the start.
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        hr = persist->Load(stream);
        stream->Release();
      }
    }
    // Released before the check, because CheckOleResult may throw.
    persist->Release();
    CheckOleResult(hr);
  }

  // 3. The control's interfaces.
  ole_object_->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&ole_control_));
  // IDispatch is required, as property access depends on it; IOleControl, queried just above, is
  // optional.
  HRESULT hr = ole_object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
  if (FAILED(hr)) {
    dispatch_ = nullptr;
    RaiseOleSysError(hr);
  }
  // DISPID_UNKNOWN says that any ambient property may have changed, which prompts the control to
  // ask Site::Invoke for them again.
  if (ole_control_) ole_control_->OnAmbientPropertyChange(DISPID_UNKNOWN);

  // 4. The event sink and the property-change sink.
  ConnectSinks();
}

// Both connections are optional: a control without connection points still works, but sends no
// events here. A connection point is kept only if Advise succeeded, so a non-null pointer means a
// valid cookie, and DisconnectSinks relies on that.
void OleControl::ConnectSinks() {
  IConnectionPointContainer* container = nullptr;
  if (FAILED(ole_object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) return;
  if (data_ && SUCCEEDED(container->FindConnectionPoint(data_->event_iid, &event_point_))) {
    event_sink_ = new EventSink(this, data_->event_iid);
    if (FAILED(event_point_->Advise(event_sink_, &event_cookie_))) {
      ReleaseAndClear(event_point_);
      event_cookie_ = 0;
    }
  }
  if (SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, &property_point_))) {
    if (FAILED(property_point_->Advise(static_cast<IPropertyNotifySink*>(site_), &property_cookie_))) {
      ReleaseAndClear(property_point_);
      property_cookie_ = 0;
    }
  }
  container->Release();
}

void OleControl::DisconnectSinks() {
  if (event_point_) {
    // The connection ends before the sink is detached and released, so the control drops its
    // reference first.
    event_point_->Unadvise(event_cookie_);
    ReleaseAndClear(event_point_);
  }
  if (event_sink_) {
    event_sink_->Detach();
    event_sink_->Release();
    event_sink_ = nullptr;
  }
  if (property_point_) {
    property_point_->Unadvise(property_cookie_);
    ReleaseAndClear(property_point_);
  }
}

HWND OleControl::CreateWindowHandle(HWND parent_window) {
  // Stored before anything else, because the site hands this window to the control while DoVerb is
  // still running.
  parent_window_ = parent_window;
  CreateControl();
  // 5. In place, as a child window of the parent at the control's bounds.
  RECT pos{left_, top_, left_ + width_, top_ + height_};
  CheckOleResult(ole_object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(site_), 0,
                                     parent_window, &pos));
  // Kept across window re-creation, so it is queried only once. An object without this interface
  // yields a null window.
  if (!in_place_) ole_object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&in_place_));
  control_window_ = nullptr;
  if (in_place_) in_place_->GetWindow(&control_window_);
  return control_window_;
}

void OleControl::BeforeHandleDestroyed() {
  // The control owns its window: it is deactivated, never destroyed by the host.
  if (in_place_) in_place_->InPlaceDeactivate();
  // in_place_ stays set: the next CreateWindowHandle activates the same object again, with its
  // properties intact.
  handle_ = nullptr;
  control_window_ = nullptr;
}

void OleControl::ApplyBounds() {
  if (in_place_) {
    // SetObjectRects takes edges in the parent's coordinates: left 10, top 20, width 100 and
    // height 50 give 10, 20, 110, 70. The same rectangle serves as the clip, so nothing of the
    // control is cut off.
    RECT pos{left_, top_, left_ + width_, top_ + height_};
    in_place_->SetObjectRects(&pos, &pos);
  } else {
    WinControl::ApplyBounds();
  }
}

IDispatch* OleControl::ControlDispatch() {
  CreateControl();
  return dispatch_;
}

void OleControl::SetProperty(DISPID dispid, VARIANT& value) {
  IDispatch* d = ControlDispatch();
  // Automation requires the new value of a property put to be a named argument with this
  // identifier, hence one argument and one name below.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  EXCEPINFO excep{};
  const HRESULT hr = d->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, &excep, nullptr);
  if (hr == DISP_E_EXCEPTION) {
    // A control may postpone filling in the error details; they have to be fetched before the
    // strings are read.
    if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
    auto narrow = [](BSTR s) {
      std::string out;
      if (!s) return out;
      const int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
      // The count includes the terminator: "abc" gives 4, and the string is sized to 3. A count of
      // 1 is an empty text, 0 a failed conversion.
      if (n > 1) {
        out.resize(static_cast<std::size_t>(n - 1));
        WideCharToMultiByte(CP_ACP, 0, s, -1, out.data(), n, nullptr, nullptr);
      }
      return out;
    };
    const std::string description = narrow(excep.bstrDescription), source = narrow(excep.bstrSource),
                      help = narrow(excep.bstrHelpFile);
    // A control fills in either scode or the older 16-bit wCode, so the second counts only when
    // the first is zero.
    const HRESULT code = excep.scode ? excep.scode : static_cast<HRESULT>(excep.wCode);
    // The caller of Invoke owns these strings. They are freed after being copied and before the
    // throw, which would skip the cleanup.
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
    throw EOleException(description.empty() ? OleErrorText(code) : description, code, source, help,
                        static_cast<int>(excep.dwHelpContext));
  }
  if (FAILED(hr)) RaiseOleSysError(hr);
}

void OleControl::GetProperty(DISPID dispid, VARIANT* value) {
  IDispatch* d = ControlDispatch();
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  // VariantInit does not free earlier content, so the caller passes a variant that holds nothing,
  // and clears the result after use.
  VariantInit(value);
  const HRESULT hr = d->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, value, nullptr, nullptr);
  if (FAILED(hr)) RaiseOleSysError(hr);
}

void OleControl::DispatchEvent(DISPID dispid, DISPPARAMS& arguments) {
  if (!data_ || !data_->first_event_slot) return;
  for (int i = 0; i < data_->event_count; ++i) {
    // The position found here also selects the handler: with identifiers 5 and 9, event 9 is at
    // index 1 and calls the second slot. The wrapper's slots must therefore lie next to each other
    // in the same order. An identifier not in the list is ignored.
    if (data_->event_dispids[i] == dispid) {
      OleEventSlot& slot = data_->first_event_slot[i];
      // Calling an empty std::function would throw, so an event without a handler is skipped.
      if (slot) slot(*this, arguments);
      return;
    }
  }
}

}  // namespace forms
