// The Flash control host: the wrapper creates, makes live and drives whatever COM object is
// registered under the control's class, here test doubles registered for this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flashctl/flash_control.h"
#include "flashctl/flash_interfaces.h"
#include "forms/exceptions.h"
#include "forms/form.h"
#include "show/shockwave_flash_objects_tlb.h"

namespace {

// What a double does and what it saw.
struct Behaviour {
  // The defaults describe a control on which everything succeeds, so a test sets only the field
  // whose effect it is about.
  HRESULT play_result = S_OK;
  bool play_sets_error_info = false;
  std::wstring error_description;
  bool has_flash_interface = true;
  bool put_raises_exception = false;
  // Observed:
  std::vector<std::uint8_t> loaded;
  bool init_new = false;
  int flash_queries = 0;
  int plays = 0;
  VARTYPE movie_type = VT_EMPTY;
  bool movie_null = false;
  std::wstring movie;
  // Holds a reference of its own: Advise gets it through QueryInterface and Unadvise gives it
  // back.
  IDispatch* event_sink = nullptr;
  ULONG refs = 0;  // the double's reference count now
};

// The wrapper has the double created through the factory, so a test never holds a pointer to it.
// This global is how a test steers the double beforehand and reads what happened afterwards.
Behaviour g;

// Variadic because a parameter list such as "DWORD, IMoniker*" contains commas, which the
// preprocessor would otherwise take as separators between macro arguments.
#define NOT_IMPL(...) \
  STDMETHODIMP __VA_ARGS__ override { return E_NOTIMPL; }

// The event connection point of a double: keeps the host's sink for the test to fire at.
class DoublePoint : public IConnectionPoint {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = (riid == IID_IUnknown || riid == IID_IConnectionPoint) ? static_cast<IConnectionPoint*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // The point is a global object that nobody deletes, so the counts are constants and
  // QueryInterface and FindConnectionPoint can hand out the pointer without counting.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  NOT_IMPL(GetConnectionInterface(IID*))
  NOT_IMPL(GetConnectionPointContainer(IConnectionPointContainer**))
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    // Events are fired through Invoke, so the sink is asked for its IDispatch. The reference this
    // adds is what keeps the pointer valid until Unadvise.
    sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&g.event_sink));
    *cookie = 1;
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD) override {
    if (g.event_sink) g.event_sink->Release();
    g.event_sink = nullptr;
    return S_OK;
  }
  NOT_IMPL(EnumConnections(IEnumConnections**))
};

DoublePoint g_point;

// IUnknown is a base several times over here, once through each interface, so QueryInterface must
// cast to one particular base each time to return the right table of methods.
class Double final : public IOleObject, public IPersistStreamInit, public flashocx::IShockwaveFlash, public IConnectionPointContainer {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    // COM compares objects by their IUnknown pointer, so this request has to give the same base on
    // each call; the IOleObject one serves for that.
    if (riid == IID_IUnknown || riid == IID_IOleObject) *out = static_cast<IOleObject*>(this);
    else if (riid == IID_IPersistStreamInit || riid == IID_IPersist) *out = static_cast<IPersistStreamInit*>(this);
    else if (riid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
    else if (riid == flashocx::kInterfaceId) {
      // Counted before the refusal below, so that failed queries are counted as well as successful
      // ones.
      ++g.flash_queries;
      if (!g.has_flash_interface) return E_NOINTERFACE;
      *out = static_cast<flashocx::IShockwaveFlash*>(this);
    } else if (riid == IID_IConnectionPointContainer) *out = static_cast<IConnectionPointContainer*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return g.refs = ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count goes into a local because refs_ no longer exists after the delete. The copy in g
    // outlives the double and can still be read.
    const ULONG n = g.refs = --refs_;
    if (!n) delete this;
    return n;
  }
  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite*) override { return S_OK; }
  NOT_IMPL(GetClientSite(IOleClientSite**))
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP Close(DWORD) override { return S_OK; }
  NOT_IMPL(SetMoniker(DWORD, IMoniker*))
  NOT_IMPL(GetMoniker(DWORD, DWORD, IMoniker**))
  NOT_IMPL(InitFromData(IDataObject*, BOOL, DWORD))
  NOT_IMPL(GetClipboardData(DWORD, IDataObject**))
  NOT_IMPL(DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT))
  NOT_IMPL(EnumVerbs(IEnumOLEVERB**))
  NOT_IMPL(Update())
  NOT_IMPL(IsUpToDate())
  NOT_IMPL(GetUserClassID(CLSID*))
  NOT_IMPL(GetUserType(DWORD, LPOLESTR*))
  NOT_IMPL(SetExtent(DWORD, SIZEL*))
  NOT_IMPL(GetExtent(DWORD, SIZEL*))
  NOT_IMPL(Advise(IAdviseSink*, DWORD*))
  NOT_IMPL(Unadvise(DWORD))
  NOT_IMPL(EnumAdvise(IEnumSTATDATA**))
  NOT_IMPL(GetMiscStatus(DWORD, DWORD*))
  NOT_IMPL(SetColorScheme(LOGPALETTE*))
  // IPersistStreamInit
  NOT_IMPL(GetClassID(CLSID*))
  NOT_IMPL(IsDirty())
  STDMETHODIMP Load(LPSTREAM stream) override {
    std::uint8_t buffer[512];
    // A short read still counts as success, so the loop ends on zero bytes rather than on a
    // status. A block of 170 bytes arrives in one pass, and the next pass reads nothing and stops.
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) g.loaded.insert(g.loaded.end(), buffer, buffer + got);
    return S_OK;
  }
  NOT_IMPL(Save(LPSTREAM, BOOL))
  NOT_IMPL(GetSizeMax(ULARGE_INTEGER*))
  STDMETHODIMP InitNew() override {
    g.init_new = true;
    return S_OK;
  }
  // IDispatch
  NOT_IMPL(GetTypeInfoCount(UINT*))
  NOT_IMPL(GetTypeInfo(UINT, LCID, ITypeInfo**))
  NOT_IMPL(GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*))
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO* e, UINT*) override {
    // Accepts nothing but a put of the Movie property in the form Automation prescribes: a single
    // argument, which is also named DISPID_PROPERTYPUT. A host that leaves out the name gets an
    // error instead of a silent success.
    if (id != flashocx::kDispMovie || !(flags & DISPATCH_PROPERTYPUT) || p->cArgs != 1 || p->cNamedArgs != 1 ||
        p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_MEMBERNOTFOUND;
    if (g.put_raises_exception) {
      // Either wCode or scode carries the error, so wCode is zero when scode is used. The strings
      // are allocated afresh because freeing them falls to the caller of Invoke.
      e->wCode = 0;
      e->scode = E_ACCESSDENIED;
      e->bstrDescription = SysAllocString(L"The movie is locked");
      e->bstrSource = SysAllocString(L"Double");
      e->bstrHelpFile = nullptr;
      return DISP_E_EXCEPTION;
    }
    g.movie_type = p->rgvarg[0].vt;
    // A null BSTR and an empty one both mean empty text, and both would leave g.movie as an empty
    // string, so the difference is recorded separately.
    g.movie_null = p->rgvarg[0].bstrVal == nullptr;
    g.movie = p->rgvarg[0].bstrVal ? p->rgvarg[0].bstrVal : L"";
    return S_OK;
  }
  // IShockwaveFlash: only Play matters.
  NOT_IMPL(get_ReadyState(long*))
  NOT_IMPL(get_TotalFrames(long*))
  NOT_IMPL(get_Playing(VARIANT_BOOL*))
  NOT_IMPL(put_Playing(VARIANT_BOOL))
  NOT_IMPL(get_Quality(int*))
  NOT_IMPL(put_Quality(int))
  NOT_IMPL(get_ScaleMode(int*))
  NOT_IMPL(put_ScaleMode(int))
  NOT_IMPL(get_AlignMode(int*))
  NOT_IMPL(put_AlignMode(int))
  NOT_IMPL(get_BackgroundColor(long*))
  NOT_IMPL(put_BackgroundColor(long))
  NOT_IMPL(get_Loop(VARIANT_BOOL*))
  NOT_IMPL(put_Loop(VARIANT_BOOL))
  NOT_IMPL(get_Movie(BSTR*))
  NOT_IMPL(put_Movie(BSTR))
  NOT_IMPL(get_FrameNum(long*))
  NOT_IMPL(put_FrameNum(long))
  NOT_IMPL(SetZoomRect(long, long, long, long))
  NOT_IMPL(Zoom(int))
  NOT_IMPL(Pan(long, long, int))
  STDMETHODIMP Play() override {
    ++g.plays;
    if (g.play_sets_error_info) {
      ICreateErrorInfo* create = nullptr;
      CreateErrorInfo(&create);
      create->SetDescription(const_cast<LPOLESTR>(g.error_description.c_str()));
      create->SetSource(const_cast<LPOLESTR>(L"Double"));
      IErrorInfo* info = nullptr;
      create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
      // SetErrorInfo stores the object for the current thread and takes its own reference, so both
      // local references can be released straight after it.
      SetErrorInfo(0, info);
      info->Release();
      create->Release();
    } else {
      // Error information belongs to the thread, not to the call. Clearing it keeps a description
      // left by an earlier call from being taken for this one's.
      SetErrorInfo(0, nullptr);
    }
    return g.play_result;
  }
  NOT_IMPL(Stop())
  NOT_IMPL(Back())
  NOT_IMPL(Forward())
  NOT_IMPL(Rewind())
  NOT_IMPL(StopPlay())
  NOT_IMPL(GotoFrame(long))
  NOT_IMPL(CurrentFrame(long*))
  NOT_IMPL(IsPlaying(VARIANT_BOOL*))
  NOT_IMPL(PercentLoaded(long*))
  NOT_IMPL(FrameLoaded(long, VARIANT_BOOL*))
  NOT_IMPL(FlashVersion(long*))
  // IConnectionPointContainer: the event interface only.
  NOT_IMPL(EnumConnectionPoints(IEnumConnectionPoints**))
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    *point = nullptr;
    if (riid != flashocx::kEventsId) return CONNECT_E_NOCONNECTION;
    *point = &g_point;
    return S_OK;
  }

 private:
  // Starts at one for the creator, which is CreateInstance below.
  ULONG refs_ = 1;
};

class DoubleFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = (riid == IID_IUnknown || riid == IID_IClassFactory) ? static_cast<IClassFactory*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // The factory is a member of the test fixture and lives as long as it does, so its counts are
  // constants too.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** out) override {
    auto* d = new Double();
    const HRESULT hr = static_cast<IOleObject*>(d)->QueryInterface(riid, out);
    // Gives up the creator's reference. After a successful query the count has gone 1, 2, 1 and
    // the caller is the sole owner; after a refused one it drops from 1 to 0 and the double
    // deletes itself.
    static_cast<IOleObject*>(d)->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

class FlashHostTest : public testing::Test {
 protected:
  void SetUp() override {
    // Clears what the previous test set and observed, so the settings of a test belong in its
    // body, after this.
    g = Behaviour{};
    CoInitialize(nullptr);
    // Creating an object of the control's class in this process now reaches factory_. Multiple use
    // keeps the registration open after the first object has been created.
    ASSERT_HRESULT_SUCCEEDED(CoRegisterClassObject(flashocx::kClassId, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
  }
  void TearDown() override {
    // Revoked while COM is still initialised and before factory_ is destroyed. The wrapper is a
    // local of the test body, so it is already gone by now.
    CoRevokeClassObject(cookie_);
    CoUninitialize();
  }
  DoubleFactory factory_;
  DWORD cookie_ = 0;
};

TEST_F(FlashHostTest, TheControlReceivesThePersistedBlockByteForByte) {
  show::TShockwaveFlash flash(nullptr);
  // The block has to be set before SetMovie, by which time the double has been loaded or
  // initialised.
  flash.SetControlData(show::PlayerControlData());
  flash.SetMovie("C:\\x.swf");
  // Fatal on a mismatch, because the checks below index the block at fixed offsets up to its end.
  ASSERT_EQ(g.loaded.size(), 170u);
  EXPECT_EQ(g.loaded, show::PlayerControlData());
  EXPECT_FALSE(g.init_new);
  const std::string signature(g.loaded.begin(), g.loaded.begin() + 4);
  EXPECT_EQ(signature, "gUfU");
  // Both helpers put the low byte first. The bytes are promoted to int, so the results compare
  // directly with the plain numbers in the table.
  auto u32 = [&](int at) { return g.loaded[at] | g.loaded[at + 1] << 8 | g.loaded[at + 2] << 16 | g.loaded[at + 3] << 24; };
  auto u16 = [&](int at) { return g.loaded[at] | g.loaded[at + 1] << 8; };
  EXPECT_EQ(u32(4), 768);
  EXPECT_EQ(u32(8), 11113);
  EXPECT_EQ(u32(12), 5371);
  // Each typed value at its offset: tag, then count or Boolean word.
  struct { int offset, tag, count_or_value; } values[] = {
      {16, 8, 2}, {24, 8, 2}, {32, 8, 2}, {40, 8, 14}, {60, 11, 0xFFFF}, {64, 11, 0xFFFF}, {68, 8, 10}, {84, 8, 2},
      {92, 11, 0xFFFF}, {96, 8, 2}, {104, 8, 14}, {124, 8, 16}, {146, 11, 0}, {150, 11, 0}, {154, 8, 2}, {162, 8, 2}};
  // The offsets follow from the sizes. Tag 8 has a two-byte tag, a four-byte count and that many
  // bytes, so the entry at 40 with count 14 ends at 40 + 2 + 4 + 14 = 60, where the next begins.
  // Tag 11 takes four bytes in all, hence 60 and then 64. The last entry ends at 162 + 6 + 2 =
  // 170.
  for (const auto& v : values) {
    EXPECT_EQ(u16(v.offset), v.tag) << v.offset;
    EXPECT_EQ(v.tag == 8 ? u32(v.offset + 2) : u16(v.offset + 2), v.count_or_value) << v.offset;
  }
  // The characters start six bytes into the entry, after tag and count: 40 + 6 = 46 here, and 124
  // + 6 = 130 below.
  EXPECT_EQ(u16(46), 'W');  // "Window"
  EXPECT_EQ(u16(130), 'S');  // "ShowAll"
}

TEST_F(FlashHostTest, WithoutABlockTheControlStartsNew) {
  show::TShockwaveFlash flash(nullptr);
  flash.SetMovie("a");
  EXPECT_TRUE(g.init_new);
  EXPECT_TRUE(g.loaded.empty());
}

TEST_F(FlashHostTest, MovieTravelsAsUtf16BstrAndEmptyAsNull) {
  show::TShockwaveFlash flash(nullptr);
  flash.SetMovie("C:\\Temp\\flash.swf");
  EXPECT_EQ(g.movie_type, VT_BSTR);
  EXPECT_EQ(g.movie, L"C:\\Temp\\flash.swf");
  flash.SetMovie("");
  // Empty text keeps its type; only the pointer inside the variant is null.
  EXPECT_EQ(g.movie_type, VT_BSTR);
  EXPECT_TRUE(g.movie_null);
  // Bytes above 127 are characters of the ANSI code page, not code points of their own.
  const std::string path = "C:\\Temp\\\x80\xE9.swf";
  wchar_t wide[64] = {};
  // The length -1 converts up to and including the terminating zero, so wide can be compared as a
  // C string.
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, 64), 0);
  ASSERT_NE(std::wstring(wide), std::wstring(path.begin(), path.end())) << "this code page maps bytes to themselves";
  flash.SetMovie(path);
  EXPECT_FALSE(g.movie_null);
  EXPECT_EQ(g.movie, wide);
}

TEST_F(FlashHostTest, APropertyExceptionCarriesTheControlsDescription) {
  g.put_raises_exception = true;
  show::TShockwaveFlash flash(nullptr);
  try {
    flash.SetMovie("x");
    // The checks stand in the handler, so without this line a put that threw nothing would pass.
    FAIL() << "no error";
  } catch (const forms::EOleException& e) {
    EXPECT_STREQ(e.what(), "The movie is locked");
    EXPECT_EQ(e.Source(), "Double");
    // The code comes from scode in the exception record, not from DISP_E_EXCEPTION, which Invoke
    // returned.
    EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED);
  }
}

TEST_F(FlashHostTest, PlayPassesSuccessCodesSilently) {
  // S_FALSE is a success code although it differs from S_OK, so a wrapper comparing with S_OK
  // would wrongly throw here.
  g.play_result = S_FALSE;
  show::TShockwaveFlash flash(nullptr);
  EXPECT_NO_THROW(flash.Play());
  EXPECT_EQ(g.plays, 1);
}

TEST_F(FlashHostTest, PlayFailureWithoutDescriptionGivesTheSystemText) {
  g.play_result = E_OUTOFMEMORY;
  show::TShockwaveFlash flash(nullptr);
  try {
    flash.Play();
    FAIL() << "no error";
  } catch (const forms::EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_OUTOFMEMORY);
    char system[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, E_OUTOFMEMORY, 0, system, sizeof system, nullptr);
    // The system's text varies with its language, so the expected message is derived from it by
    // the same trimming: a text ending in a full stop and a line break loses both.
    std::string expected = system;
    while (!expected.empty() && (static_cast<unsigned char>(expected.back()) <= 32 || expected.back() == '.')) expected.pop_back();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(std::string(e.what()), expected);
  }
}

TEST_F(FlashHostTest, PlayFailureWithUnknownCodeGivesOleErrorText) {
  // The top bit makes this a failure, and the system is expected to have no text for it, so the
  // message falls back to the code in lower-case hexadecimal.
  g.play_result = static_cast<HRESULT>(0x80ABCDEF);
  show::TShockwaveFlash flash(nullptr);
  try {
    flash.Play();
    FAIL() << "no error";
  } catch (const forms::EOleSysError& e) {
    EXPECT_STREQ(e.what(), "OLE error 80abcdef");
  }
}

TEST_F(FlashHostTest, PlayFailureDescriptionLosesTrailingBlanksAndStops) {
  g.play_result = E_FAIL;
  g.play_sets_error_info = true;
  // Trimming from the end removes the line break, a blank, a stop, a blank and the first stop, and
  // halts at the "y". The blank inside "Cannot play" stays.
  g.error_description = L"Cannot play. . \r\n";
  show::TShockwaveFlash flash(nullptr);
  try {
    flash.Play();
    FAIL() << "no error";
  } catch (const forms::EOleException& e) {
    EXPECT_STREQ(e.what(), "Cannot play");
    EXPECT_EQ(e.Source(), "Double");
  }
}

TEST_F(FlashHostTest, PlayReleasesItsReferenceOnEveryOutcome) {
  show::TShockwaveFlash flash(nullptr);
  flash.DefaultInterface()->Release();  // live, with the interface cached
  // Measured only once the control is live, because going live and caching the interface add
  // references that stay.
  const ULONG before = g.refs;
  for (HRESULT result : {S_OK, S_FALSE, E_FAIL, static_cast<HRESULT>(0x80ABCDEF)}) {
    g.play_result = result;
    try {
      flash.Play();
    } catch (const forms::EOleSysError&) {
    }
    EXPECT_EQ(g.refs, before) << std::hex << result;
  }
  EXPECT_EQ(g.plays, 4);
}

TEST_F(FlashHostTest, DefaultInterfaceIsQueriedOnceAndCached) {
  show::TShockwaveFlash flash(nullptr);
  flashocx::IShockwaveFlash* a = flash.DefaultInterface();
  flashocx::IShockwaveFlash* b = flash.DefaultInterface();
  EXPECT_EQ(a, b);
  EXPECT_EQ(g.flash_queries, 1);
  // The pointer is the same, but each call handed out a reference of its own, so each needs its
  // release.
  a->Release();
  b->Release();
  flash.Play();
  EXPECT_EQ(g.flash_queries, 1);
}

TEST_F(FlashHostTest, AControlWithoutTheInterfaceIsAskedAgainNextTime) {
  g.has_flash_interface = false;
  show::TShockwaveFlash flash(nullptr);
  try {
    flash.Play();
    FAIL() << "no error";
  } catch (const forms::EIntfCastError& e) {
    EXPECT_STREQ(e.what(), "Interface not supported");
  }
  EXPECT_THROW(flash.DefaultInterface(), forms::EIntfCastError);
  // One query from Play and one from DefaultInterface: a refusal is not remembered, unlike a
  // successful answer.
  EXPECT_EQ(g.flash_queries, 2);
  EXPECT_EQ(g.plays, 0);
}

TEST_F(FlashHostTest, EventsReachOnlySetSlots) {
  show::TShockwaveFlash flash(nullptr);
  flash.SetMovie("x");
  // SetMovie has brought the double to the point where the host has connected its sink; firing an
  // event without one would crash.
  ASSERT_NE(g.event_sink, nullptr);
  VARIANT arg;
  arg.vt = VT_I4;
  arg.lVal = 4;
  // The members are the arguments, their names, the argument count and the count of names: one
  // positional argument holding 4.
  DISPPARAMS params{&arg, nullptr, 1, 0};
  // No handler set: nothing happens, and the control sees success.
  for (DISPID id : {DISPID(flashocx::kDispOnReadyStateChange), DISPID(flashocx::kDispOnProgress), DISPID(flashocx::kDispOnFSCommand), DISPID(12345)})
    EXPECT_EQ(g.event_sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  // A handler in a slot is found by the event's position in the record.
  int progress = -1;
  flash.OnProgress() = [&](forms::OleControl&, DISPPARAMS& p) { progress = p.rgvarg[0].lVal; };
  g.event_sink->Invoke(flashocx::kDispOnProgress, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  EXPECT_EQ(progress, 4);
}

// Uses no fixture, so no factory is registered and the class is expected to be absent from the
// system as well.
TEST(FlashHostCreation, AMissingClassRaisesTheSystemsText) {
  CoInitialize(nullptr);
  try {
    // The constructor itself must throw, since creation happens there and not at first use.
    show::TShockwaveFlash flash(nullptr);
    FAIL() << "created";
  } catch (const forms::EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  CoUninitialize();
}

}  // namespace
