/*
 * Keeps advised sinks in a map from cookie to interface pointer, with one reference held per
 * entry. Advise takes that reference, Unadvise or the destructor gives it back, and Sinks returns
 * a copy of the list with references of its own.
 */
#include "flashctl/connection_point.h"

namespace flashctl {

ConnectionPoint::~ConnectionPoint() {
  for (auto& s : sinks_) s.second->Release();
}

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID riid, void** out) {
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = container_;
  container_->AddRef();
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  // The query both proves that the sink supports iid_ and yields the reference the map keeps, so
  // no AddRef follows.
  IUnknown* typed = nullptr;
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&typed))) || !typed) return CONNECT_E_CANNOTCONNECT;
  *cookie = next_cookie_++;
  sinks_[*cookie] = typed;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  auto it = sinks_.find(cookie);
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  it->second->Release();
  sinks_.erase(it);
  return S_OK;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

std::vector<IUnknown*> ConnectionPoint::Sinks() {
  std::vector<IUnknown*> out;
  // The extra reference keeps a sink alive for the caller even if it is unadvised meanwhile.
  for (auto& s : sinks_) {
    s.second->AddRef();
    out.push_back(s.second);
  }
  return out;
}

}  // namespace flashctl
