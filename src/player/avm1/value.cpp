/*
 * Keeps one process-wide byte count of string storage, raised when a non-empty string is built and
 * lowered when its last reference goes, and makes NaNs that can be told apart by their bits.
 */
#include "avm1/value.h"

#include <atomic>
#include <cstring>

#include "avm1/object.h"

namespace avm1 {
namespace {
std::atomic<std::int64_t> g_stringBytes{0};
const std::string kEmpty;
}  // namespace

double Value::freshNaN() {
    // Payloads 0 and 1 are left out: 1 is the shared NaN's, 0 the plain quiet NaN's.
    static std::atomic<std::uint64_t> next{2};
    constexpr std::uint64_t kPayload = (1ull << 51) - 1;
    std::uint64_t p;
    // The first NaN gets payload 2, bits 0x7FF8000000000002; when the masked count wraps round to
    // 0 and 1, the loop skips them.
    do p = next.fetch_add(1, std::memory_order_relaxed) & kPayload; while (p < 2);
    std::uint64_t bits = 0x7FF8000000000000ull | p;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::int64_t liveStringBytes() { return g_stringBytes.load(std::memory_order_relaxed); }

String::String(std::string_view s) {
    if (s.empty()) return;
    d_ = new Data{1, std::string(s)};
    g_stringBytes.fetch_add(static_cast<std::int64_t>(d_->s.capacity() + sizeof(Data)), std::memory_order_relaxed);
}

String::String(std::string&& s) {
    if (s.empty()) return;
    d_ = new Data{1, std::move(s)};
    g_stringBytes.fetch_add(static_cast<std::int64_t>(d_->s.capacity() + sizeof(Data)), std::memory_order_relaxed);
}

void String::release() {
    if (d_ && --d_->refs == 0) {
        // The text never changes once built, so capacity() still equals what the constructor
        // added.
        g_stringBytes.fetch_sub(static_cast<std::int64_t>(d_->s.capacity() + sizeof(Data)), std::memory_order_relaxed);
        delete d_;
    }
    d_ = nullptr;
}

// A reference is returned, so the null case needs a string that outlives the call.
const std::string& String::str() const { return d_ ? d_->s : kEmpty; }

Value::Value(Object* o) {
    if (o) { type_ = Type::Object; obj_ = o; num_ = 0; }
    else { type_ = Type::Null; num_ = 0; }
}

}  // namespace avm1
