/*
 * Implements an ActiveX movie control and the class factory that creates it. A host gets a control
 * from the factory, gives it a site, loads state from a stream or calls InitNew, then activates
 * it, which creates a child window and hands it to the shared Playback object. Properties arrive
 * through the typed interface or through IDispatch; those that affect drawing or timing are stored
 * here and passed on to Playback. Setting a movie starts the load and fires a ready state event at
 * the connected sinks. Deactivation detaches Playback from the window before the window is
 * destroyed.
 */
#include "flashctl/flash_control.h"

#include <memory>
#include <string>

#include "flashctl/connection_point.h"
#include "flashctl/control_state.h"
#include "flashctl/flash_interfaces.h"
#include "flashctl/playback.h"

namespace flashctl {

namespace {

const char kWindowClass[] = "FlashScreensaverPlayer";
// The ready state a loaded movie reports: complete.
constexpr long kReadyStateComplete = 4;

// Copies each char into one wchar_t with no code page conversion, so the length stays the same.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }
// For matching property texts against ASCII names: any other character becomes '?', so that
// no wide character can pass for an ASCII one by losing its high bits.
std::string AsciiOf(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += (c > 0 && c < 128) ? static_cast<char>(c) : '?';
  return out;
}

// Passing the length keeps embedded nulls, and an empty string gives an empty BSTR, not a null
// one. The caller owns the result and must free it.
BSTR NewBstr(const std::wstring& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// A local path from what a host may send: a plain path, or a file: URL. Anything else (a web
// address) is not a file this control reads: the player never reaches the network.
std::wstring LocalPath(const wchar_t* movie) {
  std::wstring m = movie ? movie : L"";
  if (m.rfind(L"file:///", 0) == 0) m = m.substr(8);
  else if (m.rfind(L"file://", 0) == 0) m = m.substr(7);
  if (m.find(L"://") != std::wstring::npos) return std::wstring();
  return m;
}

// One object serves all these interfaces with a single reference count. Each base has its own
// vtable pointer, so a pointer to the control must be cast to the right base before it goes out as
// void*.
class FlashControl final : public IOleObject,
                     public IOleInPlaceObject,
                     public IOleInPlaceActiveObject,
                     public IOleControl,
                     public IPersistStreamInit,
                     public flashocx::IShockwaveFlash,
                     public IConnectionPointContainer {
 public:
  FlashControl() : events_(this, flashocx::kEventsId), property_notify_(this, IID_IPropertyNotifySink) {}

  // ---- IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // COM identity requires the same pointer for each IUnknown query, so IUnknown is answered
    // through the IOleObject base, whichever interface was asked. IOleWindow is likewise a base of
    // two interfaces and needs one fixed choice.
    if (riid == IID_IUnknown || riid == IID_IOleObject) *out = static_cast<IOleObject*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject) *out = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IOleInPlaceActiveObject) *out = static_cast<IOleInPlaceActiveObject*>(this);
    else if (riid == IID_IOleControl) *out = static_cast<IOleControl*>(this);
    else if (riid == IID_IPersist || riid == IID_IPersistStreamInit) *out = static_cast<IPersistStreamInit*>(this);
    else if (riid == IID_IDispatch || riid == flashocx::kInterfaceId) *out = static_cast<flashocx::IShockwaveFlash*>(this);
    else if (riid == IID_IConnectionPointContainer) *out = static_cast<IConnectionPointContainer*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    // Returns the local copy because refs_ is gone once the object has deleted itself.
    return static_cast<ULONG>(n);
  }

  // ---- IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    // The new site is referenced before the old one is released, so setting the same site again
    // can't drop its last reference in between. A null site just lets go of the old one.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
  }
  STDMETHODIMP GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = site_;
    if (site_) site_->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP Close(DWORD) override {
    // Only the window goes away; the movie and the properties stay, so the control can be
    // activated again later.
    InPlaceDeactivate();
    return S_OK;
  }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
    if (m) *m = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject** d) override {
    if (d) *d = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT pos) override {
    switch (verb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_INPLACEACTIVATE:
      case OLEIVERB_UIACTIVATE:
        // The site passed with the verb wins; the one from SetClientSite is the fallback. If both
        // are null, ActivateInPlace returns E_UNEXPECTED.
        return ActivateInPlace(site ? site : site_, parent, pos);
      case OLEIVERB_HIDE:
        if (window_) ShowWindow(window_, SW_HIDE);
        return S_OK;
      default:
        return OLEOBJ_S_INVALIDVERB;
    }
  }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** e) override {
    if (e) *e = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP GetUserClassID(CLSID* id) override {
    if (!id) return E_POINTER;
    *id = flashocx::kClassId;
    return S_OK;
  }
  STDMETHODIMP GetUserType(DWORD, LPOLESTR* name) override {
    if (name) *name = nullptr;
    // Tells the host to look up the type name in the registry instead.
    return OLE_S_USEREG;
  }
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override {
    if (aspect != DVASPECT_CONTENT || !size) return E_INVALIDARG;
    // Only stores the extent for GetExtent. The window's size comes from the rectangles given at
    // activation and in SetObjectRects.
    extent_ = *size;
    return S_OK;
  }
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override {
    if (aspect != DVASPECT_CONTENT || !size) return E_INVALIDARG;
    *size = extent_;
    return S_OK;
  }
  STDMETHODIMP Advise(IAdviseSink*, DWORD* c) override {
    if (c) *c = 0;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  STDMETHODIMP Unadvise(DWORD) override { return OLE_E_NOCONNECTION; }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** e) override {
    if (e) *e = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  // These flags ask the host to activate the control whenever it is visible and to call
  // SetClientSite before it loads or initialises the state.
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
              OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE;
    return S_OK;
  }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // ---- IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
  STDMETHODIMP GetWindow(HWND* w) override {
    if (!w) return E_POINTER;
    *w = window_;
    return window_ ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP InPlaceDeactivate() override {
    // With no window there is nothing to undo, so repeated calls are harmless: Close may run first
    // and the destructor calls this again.
    if (!window_) return S_OK;
    // Playback must let go of the window handle first, otherwise it could still draw to a window
    // that has been destroyed.
    playback_->SetWindow(nullptr);
    DestroyWindow(window_);
    window_ = nullptr;
    // The site is told after the window is gone. This balances OnInPlaceActivate and releases the
    // reference that ActivateInPlace kept.
    if (in_place_site_) {
      in_place_site_->OnInPlaceDeactivate();
      in_place_site_->Release();
      in_place_site_ = nullptr;
    }
    return S_OK;
  }
  STDMETHODIMP UIDeactivate() override { return S_OK; }
  STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT) override {
    if (!pos) return E_POINTER;
    // Left, top, right and bottom become position and size: (10, 10, 330, 250) gives a 320 by 240
    // window at (10, 10). A changed size reaches Playback through WM_SIZE.
    if (window_) MoveWindow(window_, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top, TRUE);
    return S_OK;
  }
  STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
  // S_FALSE says the key was not used here, so the host goes on to handle it.
  STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

  // ---- IOleControl
  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override {
    if (!info) return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
  }
  STDMETHODIMP OnMnemonic(MSG*) override { return S_OK; }
  STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
  STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

  // ---- IPersistStreamInit
  STDMETHODIMP GetClassID(CLSID* id) override { return GetUserClassID(id); }
  // Reports no unsaved changes, which goes with Save not being implemented.
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(LPSTREAM stream) override {
    if (!stream) return E_POINTER;
    // The state is read into a local and applied only when the whole read succeeds, so a broken
    // stream leaves the control's properties as they were.
    ControlState state;
    const bool ok = ReadControlState(
        [stream](void* out, std::size_t size) {
          ULONG got = 0;
          // A stream may return success with fewer bytes than asked for, so the count must match
          // too; a short read counts as failure.
          return SUCCEEDED(stream->Read(out, static_cast<ULONG>(size), &got)) && got == size;
        },
        &state);
    if (!ok) return E_FAIL;
    Apply(state);
    return S_OK;
  }
  STDMETHODIMP Save(LPSTREAM, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP InitNew() override {
    // A fresh control takes the defaults of ControlState through the same path as a loaded one, so
    // Playback gets the same settings calls in both cases.
    Apply(ControlState{});
    return S_OK;
  }

  // ---- IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** t) override {
    if (t) *t = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT* arg_err) override;

  // ---- IShockwaveFlash
  STDMETHODIMP get_ReadyState(long* s) override { return Out(s, ready_state_); }
  STDMETHODIMP get_TotalFrames(long* n) override { return Out(n, playback_->TotalFrames()); }
  STDMETHODIMP get_Playing(VARIANT_BOOL* p) override { return Out(p, Bool(playback_->Playing())); }
  STDMETHODIMP put_Playing(VARIANT_BOOL p) override { return p ? Play() : Stop(); }
  STDMETHODIMP get_Quality(int* q) override { return Out(q, quality_); }
  STDMETHODIMP put_Quality(int q) override {
    // The number is kept as the host gave it, so get_Quality returns it unchanged; Playback gets
    // only what DrawQualityOf makes of it.
    quality_ = q;
    playback_->SetQuality(DrawQualityOf(q));
    return S_OK;
  }
  STDMETHODIMP get_ScaleMode(int* m) override { return Out(m, scale_mode_); }
  STDMETHODIMP put_ScaleMode(int m) override {
    // The cast below needs a valid ScaleMode, so values outside 0 to 3 are refused and the old
    // mode stays.
    if (m < 0 || m > 3) return E_INVALIDARG;
    scale_mode_ = m;
    playback_->SetScaleMode(static_cast<ScaleMode>(m));
    return S_OK;
  }
  STDMETHODIMP get_AlignMode(int* m) override { return Out(m, align_mode_); }
  STDMETHODIMP put_AlignMode(int m) override {
    align_mode_ = m;
    return S_OK;
  }
  STDMETHODIMP get_BackgroundColor(long* c) override { return Out(c, background_); }
  STDMETHODIMP put_BackgroundColor(long c) override {
    // Any negative value is folded to -1, meaning no colour set. Otherwise only the low 24 bits
    // count: 0x01FF8000 is stored as 0xFF8000.
    background_ = c < 0 ? -1 : (c & 0xFFFFFF);
    playback_->SetBackground(background_);
    return S_OK;
  }
  STDMETHODIMP get_Loop(VARIANT_BOOL* l) override { return Out(l, Bool(loop_)); }
  STDMETHODIMP put_Loop(VARIANT_BOOL l) override {
    loop_ = l != VARIANT_FALSE;
    playback_->SetLoop(loop_);
    return S_OK;
  }
  STDMETHODIMP get_Movie(BSTR* m) override {
    if (!m) return E_POINTER;
    *m = NewBstr(movie_);
    return S_OK;
  }
  // The text is copied before use, so the caller keeps ownership of m and may free it afterwards.
  // It is read up to its null terminator and never by its BSTR length, which Apply depends on. A
  // null m acts as an empty text.
  STDMETHODIMP put_Movie(BSTR m) override {
    // Keeps the text as the host sent it, so get_Movie returns the original URL even though
    // Playback gets the converted path.
    movie_ = m ? m : L"";
    playback_->LoadMovie(LocalPath(m));
    if (autostart_) playback_->Play();
    // The state is set before the event goes out, so a sink that asks for ReadyState in its
    // handler reads the same value the event carries.
    ready_state_ = kReadyStateComplete;
    FireEvent(flashocx::kDispOnReadyStateChange, ready_state_);
    return S_OK;
  }
  STDMETHODIMP get_FrameNum(long* f) override { return Out(f, playback_->CurrentFrame()); }
  STDMETHODIMP put_FrameNum(long frame) override {
    // Only the lower bound is checked here; a frame beyond the end is passed on to Playback as it
    // is.
    if (frame < 0) return E_INVALIDARG;
    playback_->GotoFrame(frame);
    return S_OK;
  }
  STDMETHODIMP SetZoomRect(long, long, long, long) override { return E_NOTIMPL; }
  STDMETHODIMP Zoom(int) override { return E_NOTIMPL; }
  STDMETHODIMP Pan(long, long, int) override { return E_NOTIMPL; }
  STDMETHODIMP Play() override {
    playback_->Play();
    return S_OK;
  }
  STDMETHODIMP Stop() override {
    playback_->Stop();
    return S_OK;
  }
  STDMETHODIMP Back() override { return E_NOTIMPL; }
  STDMETHODIMP Forward() override { return E_NOTIMPL; }
  STDMETHODIMP Rewind() override { return E_NOTIMPL; }
  STDMETHODIMP StopPlay() override { return Stop(); }
  STDMETHODIMP GotoFrame(long frame) override { return put_FrameNum(frame); }
  STDMETHODIMP CurrentFrame(long* f) override { return get_FrameNum(f); }
  STDMETHODIMP IsPlaying(VARIANT_BOOL* p) override { return get_Playing(p); }
  STDMETHODIMP PercentLoaded(long* p) override { return Out(p, 100L); }
  STDMETHODIMP FrameLoaded(long, VARIANT_BOOL* l) override { return Out(l, Bool(true)); }
  STDMETHODIMP FlashVersion(long* v) override { return Out(v, 0x00080000L); }

  // ---- IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** e) override {
    if (e) *e = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    // Both points are members of the control, so a pointer handed out here is valid only while the
    // control lives.
    if (riid == flashocx::kEventsId) *point = &events_;
    else if (riid == IID_IPropertyNotifySink) *point = &property_notify_;
    else return CONNECT_E_NOCONNECTION;
    (*point)->AddRef();
    return S_OK;
  }

  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  // Private, so that only Release can destroy the control. The window goes first, while Playback
  // still exists to be detached. Shutdown is called explicitly because other holders of the shared
  // pointer may keep Playback alive after this one is dropped.
  ~FlashControl() {
    InPlaceDeactivate();
    playback_->Shutdown();
    if (site_) site_->Release();
  }

  template <class T, class V>
  static HRESULT Out(T* out, V value) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
  }
  // VARIANT_TRUE is -1, not 1, so a C++ bool must not be stored directly.
  static VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

  // Copies a whole state into the fields, then passes on what Playback needs. The texts are kept
  // as given, while the numbers next to them are derived with fallbacks, so an unknown quality
  // name still reads back unchanged.
  void Apply(const ControlState& s) {
    loop_ = s.loop;
    autostart_ = s.play;
    menu_ = s.menu;
    wmode_ = Widen(s.wmode);
    salign_ = Widen(s.salign);
    base_ = Widen(s.base);
    scale_ = Widen(s.scale);
    quality2_ = Widen(s.quality);
    flash_vars_ = Widen(s.flash_vars);
    allow_script_access_ = Widen(s.allow_script_access);
    swremote_ = Widen(s.swremote);
    bgcolor_ = Widen(s.bgcolor);
    device_font_ = s.device_font;
    embed_movie_ = s.embed_movie;
    const int mode = ScaleModeFromText(s.scale);
    // A negative result means the name is not known. Scale then falls back to 0 and, below,
    // quality to 1, which are also the initial values of these fields.
    scale_mode_ = mode < 0 ? 0 : mode;
    const int quality = QualityFromText(s.quality);
    quality_ = quality < 0 ? 1 : quality;
    playback_->SetQuality(DrawQualityOf(quality_));
    background_ = ColorFromText(s.bgcolor);
    extent_ = SIZEL{s.extent_cx, s.extent_cy};
    playback_->SetLoop(loop_);
    playback_->SetScaleMode(static_cast<ScaleMode>(scale_mode_));
    playback_->SetBackground(background_);
    // Comes last because put_Movie reads autostart_ and may start playing, so loop, scale and
    // colour must be in place. An empty movie text leaves the current movie alone. The pointer is
    // no real BSTR, having no length prefix, and lives only until the call returns.
    if (!s.movie.empty()) put_Movie(const_cast<BSTR>(Widen(s.movie).c_str()));
  }

  HRESULT ActivateInPlace(IOleClientSite* site, HWND parent, LPCRECT pos);
  void FireEvent(DISPID dispid, long argument);
  HRESULT InvokeProperty(DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* arg_err);

  // Starts at 1: whoever creates the control owns that reference and must release it.
  LONG refs_ = 1;
  IOleClientSite* site_ = nullptr;
  IOleInPlaceSite* in_place_site_ = nullptr;
  HWND window_ = nullptr;
  // OLE extents are in units of 0.01 mm, so this default is 111.13 by 53.71 mm.
  SIZEL extent_{11113, 5371};
  ConnectionPoint events_;
  ConnectionPoint property_notify_;
  // Created with the control and not reassigned in this class, so the methods use it without a
  // null check.
  std::shared_ptr<Playback> playback_ = Playback::Create();

  std::wstring movie_, wmode_ = L"Window", salign_, base_, scale_ = L"ShowAll", quality2_ = L"High", flash_vars_,
                       allow_script_access_, swremote_, bgcolor_;
  bool loop_ = true, autostart_ = true, menu_ = true, device_font_ = false, embed_movie_ = false;
  int quality_ = 1, scale_mode_ = 0, align_mode_ = 0;
  long background_ = -1;
  long ready_state_ = 0;
};

// Links the window to its control. CreateWindowExA passes the control's pointer, which WM_NCCREATE
// stores in the window's user data; later messages find it there. Messages that arrive before that
// find null and get the default handling.
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<FlashControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self) return self->WindowProc(hwnd, message, wparam, lparam);
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

HRESULT FlashControl::ActivateInPlace(IOleClientSite* site, HWND parent, LPCRECT pos) {
  // Already active: a second show or activate verb succeeds without a second window, and leaves
  // the present one as it is.
  if (window_) return S_OK;
  if (!site) return E_UNEXPECTED;
  IOleInPlaceSite* ips = nullptr;
  // On success this query adds a reference. The failure paths below release it; when activation
  // succeeds, in_place_site_ takes it over.
  if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&ips))) || !ips) return E_NOINTERFACE;
  if (ips->CanInPlaceActivate() != S_OK) {
    ips->Release();
    return E_FAIL;
  }
  // From here on a failure must also call OnInPlaceDeactivate, so that the site doesn't believe
  // the control is still active.
  ips->OnInPlaceActivate();
  IOleInPlaceFrame* frame = nullptr;
  IOleInPlaceUIWindow* doc = nullptr;
  RECT site_pos{}, clip{};
  OLEINPLACEFRAMEINFO info{};
  // The caller fills in the structure size before GetWindowContext; the site may check it.
  info.cb = sizeof info;
  if (SUCCEEDED(ips->GetWindowContext(&frame, &doc, &site_pos, &clip, &info))) {
    // The frame and document window come back with references that aren't needed here, so they are
    // released at once. Only site_pos is used further on.
    if (frame) frame->Release();
    if (doc) doc->Release();
  }
  // The parent named in the verb wins; without one the site's own window is used.
  if (!parent) ips->GetWindow(&parent);
  // The caller's rectangle takes precedence over the site's. If neither gives one, site_pos is
  // still all zeros and the window starts with no size.
  const RECT r = pos ? *pos : site_pos;

  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  // The class is registered once per module and then shared by later controls, hence the lookup
  // first.
  if (!GetClassInfoA(instance, kWindowClass, &wc)) {
    wc = WNDCLASSA{};
    wc.lpfnWndProc = ControlWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);
  }
  // Messages already reach WindowProc during this call, while window_ is still null, so that
  // method must use its hwnd argument and not the field. The last argument is what
  // ControlWindowProc picks up, and it must be a FlashControl pointer, because it is cast back to
  // exactly that.
  window_ = CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent, nullptr, instance, this);
  if (!window_) {
    ips->OnInPlaceDeactivate();
    ips->Release();
    return HRESULT_FROM_WIN32(GetLastError());
  }
  in_place_site_ = ips;
  // The size is set before the window, so Playback already knows its dimensions when it gets
  // something to draw to.
  playback_->SetSize(r.right - r.left, r.bottom - r.top);
  playback_->SetWindow(window_);
  return S_OK;
}

LRESULT FlashControl::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      // Claims the background is already erased, so Windows doesn't fill it before WM_PAINT, which
      // would show as flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      playback_->Paint(dc, client);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      playback_->SetSize(LOWORD(lparam), HIWORD(lparam));
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

// Sends an event with one long argument to each sink connected to events_. The sinks are called
// through IDispatch and their results are ignored, so a failing sink doesn't keep the next from
// being called.
void FlashControl::FireEvent(DISPID dispid, long argument) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = argument;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  for (IUnknown* sink : events_.Sinks()) {
    static_cast<IDispatch*>(sink)->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    // Each entry from Sinks() carries a reference that must be given back here.
    sink->Release();
  }
}

struct PropertyName {
  const wchar_t* name;
  DISPID id;
};

// The names that late-bound callers can look up. An entry also needs a case in InvokeProperty, or
// the name resolves but the access fails.
const PropertyName kPropertyNames[] = {
    {L"Movie", flashocx::kDispMovie},         {L"Quality", flashocx::kDispQuality},
    {L"Loop", flashocx::kDispLoop},           {L"FrameNum", flashocx::kDispFrameNum},
    {L"ScaleMode", flashocx::kDispScaleMode}, {L"AlignMode", flashocx::kDispAlignMode},
    {L"BackgroundColor", flashocx::kDispBackgroundColor}, {L"Playing", flashocx::kDispPlaying},
    {L"WMode", flashocx::kDispWMode},         {L"SAlign", flashocx::kDispSAlign},
    {L"Menu", flashocx::kDispMenu},           {L"Base", flashocx::kDispBase},
    {L"Scale", flashocx::kDispScale},         {L"DeviceFont", flashocx::kDispDeviceFont},
    {L"EmbedMovie", flashocx::kDispEmbedMovie}, {L"BGColor", flashocx::kDispBGColor},
    {L"Quality2", flashocx::kDispQuality2},   {L"SWRemote", flashocx::kDispSWRemote},
    {L"FlashVars", flashocx::kDispFlashVars}, {L"AllowScriptAccess", flashocx::kDispAllowScriptAccess},
};

STDMETHODIMP FlashControl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  // Names match without regard to case. An unknown or null name gets DISPID_UNKNOWN and makes the
  // call fail, but the loop goes on so that each slot in ids is filled.
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    for (const PropertyName& p : kPropertyNames)
      if (names[i] && lstrcmpiW(names[i], p.name) == 0) ids[i] = p.id;
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

STDMETHODIMP FlashControl::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO*, UINT* arg_err) {
  return InvokeProperty(dispid, flags, params, result, arg_err);
}

HRESULT FlashControl::InvokeProperty(DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* arg_err) {
  // If a call carries both put and get flags, put wins. A caller that combines the method and get
  // flags, as some script hosts do, is served as a get.
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  const bool get = (flags & DISPATCH_PROPERTYGET) != 0;
  VARIANT arg;
  VariantInit(&arg);
  // Fetches the single argument of a put, converted to the wanted type: the text "12" becomes the
  // number 12 for VT_I4. The caller's variant is left untouched. After a VT_BSTR request arg owns
  // a string and needs VariantClear; numbers and booleans own nothing.
  auto take = [&](VARTYPE type) -> HRESULT {
    if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    const HRESULT hr = VariantChangeType(&arg, &params->rgvarg[0], 0, type);
    if (FAILED(hr) && arg_err) *arg_err = 0;
    return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
  };
  auto give_long = [&](long v) -> HRESULT {
    // A caller may pass no result when it doesn't want the value, which still counts as success.
    // The other give_ helpers do the same.
    if (!result) return S_OK;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = v;
    return S_OK;
  };
  auto give_bool = [&](bool v) -> HRESULT {
    if (!result) return S_OK;
    VariantInit(result);
    result->vt = VT_BOOL;
    result->boolVal = Bool(v);
    return S_OK;
  };
  auto give_string = [&](const std::wstring& v) -> HRESULT {
    if (!result) return S_OK;
    // VariantInit overwrites without freeing, so the result must not hold a live value on entry.
    // The new string belongs to the caller.
    VariantInit(result);
    result->vt = VT_BSTR;
    result->bstrVal = NewBstr(v);
    return S_OK;
  };
  auto string_property = [&](std::wstring& field) -> HRESULT {
    if (put) {
      HRESULT hr = take(VT_BSTR);
      // The field changes only if the conversion worked, and it copies the text, so clearing arg
      // afterwards is fine.
      if (SUCCEEDED(hr)) field = arg.bstrVal ? arg.bstrVal : L"";
      VariantClear(&arg);
      return hr;
    }
    return give_string(field);
  };
  auto bool_property = [&](bool& field) -> HRESULT {
    if (put) {
      HRESULT hr = take(VT_BOOL);
      if (SUCCEEDED(hr)) field = arg.boolVal != VARIANT_FALSE;
      return hr;
    }
    return give_bool(field);
  };
  // A pure method call has neither flag and ends here; this path serves properties only.
  if (!put && !get) return DISP_E_MEMBERNOTFOUND;

  HRESULT hr = S_OK;
  switch (dispid) {
    case flashocx::kDispMovie:
      if (put) {
        hr = take(VT_BSTR);
        // Goes through put_Movie and not straight to the field, so that loading, autostart and the
        // event happen just as for a typed call. The other setters in this switch are used for the
        // same reason.
        if (SUCCEEDED(hr)) hr = put_Movie(arg.bstrVal);
        VariantClear(&arg);
        return hr;
      }
      return give_string(movie_);
    case flashocx::kDispPlaying:
      if (put) {
        hr = take(VT_BOOL);
        return SUCCEEDED(hr) ? put_Playing(arg.boolVal) : hr;
      }
      return give_bool(playback_->Playing());
    case flashocx::kDispLoop:
      if (put) {
        hr = take(VT_BOOL);
        return SUCCEEDED(hr) ? put_Loop(arg.boolVal) : hr;
      }
      return give_bool(loop_);
    case flashocx::kDispQuality:
      if (put) {
        hr = take(VT_I4);
        return SUCCEEDED(hr) ? put_Quality(static_cast<int>(arg.lVal)) : hr;
      }
      return give_long(quality_);
    case flashocx::kDispScaleMode:
      if (put) {
        hr = take(VT_I4);
        return SUCCEEDED(hr) ? put_ScaleMode(static_cast<int>(arg.lVal)) : hr;
      }
      return give_long(scale_mode_);
    case flashocx::kDispAlignMode:
      if (put) {
        hr = take(VT_I4);
        return SUCCEEDED(hr) ? put_AlignMode(static_cast<int>(arg.lVal)) : hr;
      }
      return give_long(align_mode_);
    case flashocx::kDispBackgroundColor:
      if (put) {
        hr = take(VT_I4);
        return SUCCEEDED(hr) ? put_BackgroundColor(arg.lVal) : hr;
      }
      return give_long(background_);
    case flashocx::kDispFrameNum:
      if (put) {
        hr = take(VT_I4);
        return SUCCEEDED(hr) ? put_FrameNum(arg.lVal) : hr;
      }
      return give_long(playback_->CurrentFrame());
    case flashocx::kDispWMode: return string_property(wmode_);
    case flashocx::kDispSAlign: return string_property(salign_);
    case flashocx::kDispMenu: return bool_property(menu_);
    case flashocx::kDispBase: return string_property(base_);
    case flashocx::kDispScale: return string_property(scale_);
    case flashocx::kDispDeviceFont: return bool_property(device_font_);
    case flashocx::kDispEmbedMovie: return bool_property(embed_movie_);
    case flashocx::kDispBGColor: {
      // The background colour as text ("#RRGGBB"): a colour sets BackgroundColor too.
      hr = string_property(bgcolor_);
      const long color = ColorFromText(AsciiOf(bgcolor_));
      // A text that is no colour is still stored but leaves the number alone. The put check keeps
      // a mere read from setting the colour again.
      if (put && SUCCEEDED(hr) && color >= 0) put_BackgroundColor(color);
      return hr;
    }
    case flashocx::kDispQuality2: {
      // The quality by name ("Low", "High", "Best", ...): a known name sets the number too.
      hr = string_property(quality2_);
      const int number = QualityFromText(AsciiOf(quality2_));
      if (put && SUCCEEDED(hr) && number >= 0) put_Quality(number);
      return hr;
    }
    case flashocx::kDispSWRemote: return string_property(swremote_);
    case flashocx::kDispFlashVars: return string_property(flash_vars_);
    case flashocx::kDispAllowScriptAccess: return string_property(allow_script_access_);
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Aggregation is refused because the control answers IUnknown itself and never passes it to an
    // outer object.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* control = new FlashControl();
    const HRESULT hr = static_cast<IOleObject*>(control)->QueryInterface(riid, out);
    // Drops the reference from construction. If the query succeeded, the caller's reference is the
    // only one left; if it failed, the count reaches 0 and the control deletes itself.
    static_cast<IOleObject*>(control)->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  LONG refs_ = 1;
};

}  // namespace

// The factory starts with one reference, which the caller owns and must release.
IClassFactory* NewFlashControlFactory() { return new Factory(); }

}  // namespace flashctl
