/*
 * Hosts the Flash control as an OLE control and adds typed calls on top of the generic hosting.
 * The movie path travels as a dispatch property, while playback goes through the cached interface
 * pointer. A block of persisted state, built once, is what the form hands over as the control's
 * initial data.
 */
#include "show/shockwave_flash_objects_tlb.h"

#include <cstring>

#include "forms/exceptions.h"
#include "forms/ole_error.h"

namespace show {

namespace {

const DISPID kEventDispIds[] = {flashocx::kDispOnReadyStateChange, flashocx::kDispOnProgress, flashocx::kDispOnFSCommand};

forms::OleControlData g_control_data = {
    flashocx::kClassId, flashocx::kEventsId, 3, kEventDispIds, 0, 401, nullptr,
};

BSTR ToBstr(const std::string& text) {
  if (text.empty()) return nullptr;
  // The first call only measures. The length is passed explicitly, so n counts no terminator;
  // SysAllocStringLen adds its own.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, n);
  return out;
}

using PlayMethod = HRESULT(STDMETHODCALLTYPE*)(flashocx::IShockwaveFlash*);

}  // namespace

TShockwaveFlash::TShockwaveFlash(forms::WinControl* parent) : forms::OleControl(parent) { CreateInstance(); }

TShockwaveFlash::~TShockwaveFlash() {
  // Gives back the reference that the first DefaultInterface call cached; without such a call
  // there is nothing to release.
  if (intf_) {
    intf_->Release();
    intf_ = nullptr;
  }
}

const forms::OleControlData& TShockwaveFlash::InitControlData() {
  // The record is shared at file level but the slots belong to the object, so the address is
  // filled in on each request.
  g_control_data.first_event_slot = event_slots_;
  return g_control_data;
}

void TShockwaveFlash::SetMovie(const std::string& path) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = ToBstr(path);
  try {
    SetProperty(flashocx::kDispMovie, value);
  } catch (...) {
    // The variant owns the string, so it is cleared on the failing path as well as after success.
    VariantClear(&value);
    throw;
  }
  VariantClear(&value);
}

flashocx::IShockwaveFlash* TShockwaveFlash::DefaultInterface() {
  if (!intf_) {
    IDispatch* d = ControlDispatch();
    void* p = nullptr;
    if (FAILED(d->QueryInterface(flashocx::kInterfaceId, &p)) || !p) throw forms::EIntfCastError("Interface not supported");
    intf_ = static_cast<flashocx::IShockwaveFlash*>(p);
  }
  // This count is the caller's; the one from QueryInterface stays with intf_ until destruction.
  intf_->AddRef();
  return intf_;
}

void TShockwaveFlash::Play() {
  flashocx::IShockwaveFlash* intf = DefaultInterface();
  // Through the interface's own vtable slot, exactly where Play lies.
  void** vtable = *reinterpret_cast<void***>(intf);
  const HRESULT hr = reinterpret_cast<PlayMethod>(vtable[flashocx::kPlayVtableSlot])(intf);
  // Released before the result is checked, because CheckOleResult may raise and the reference
  // would then be lost.
  intf->Release();
  forms::CheckOleResult(hr);
}

const std::vector<std::uint8_t>& PlayerControlData() {
  static const std::vector<std::uint8_t> block = [] {
    std::vector<std::uint8_t> b;
    // Low byte first: 768 is 0x0300, so u32(768) appends 00 03 00 00.
    auto u16 = [&](unsigned v) {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](unsigned long v) {
      u16(static_cast<unsigned>(v & 0xFFFF));
      u16(static_cast<unsigned>(v >> 16));
    };
    // The byte count includes the two-byte terminator: "High" gives (4 + 1) * 2 = 10, so the entry
    // takes 2 + 4 + 10 = 16 bytes.
    auto str = [&](const char* s) {
      u16(8);
      const unsigned long len = static_cast<unsigned long>(std::strlen(s));
      u32((len + 1) * 2);
      for (const char* p = s; *p; ++p) u16(static_cast<unsigned char>(*p));
      u16(0);
    };
    auto boolean = [&](bool v) {
      u16(11);
      u16(v ? 0xFFFF : 0);
    };
    b.insert(b.end(), {'g', 'U', 'f', 'U'});
    u32(768);
    u32(11113);
    u32(5371);
    str("");
    str("");
    str("");
    str("Window");
    boolean(true);
    boolean(true);
    str("High");
    str("");
    boolean(true);
    str("");
    str("always");
    str("ShowAll");
    boolean(false);
    boolean(false);
    str("");
    str("");
    return b;
  }();
  return block;
}

}  // namespace show
