// ActionScript values: undefined, null, boolean, number, string and object references.
//
// Strings are immutable, reference counted and shared; objects are owned by the garbage
// collected heap (see heap.h) and referenced by plain pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace avm1 {

class Object;

// Total bytes held by live strings in this process. The VM compares it against its memory
// limit so that scripts which grow strings without bound are stopped.
std::int64_t liveStringBytes();

// An immutable shared string. A default-constructed String is the empty string.
class String {
public:
    String() = default;
    String(std::string_view s);
    String(const char* s) : String(std::string_view(s)) {}
    String(std::string&& s);
    String(const std::string& s) : String(std::string_view(s)) {}
    String(const String& o) : d_(o.d_) { if (d_) ++d_->refs; }
    String(String&& o) noexcept : d_(o.d_) { o.d_ = nullptr; }
    String& operator=(const String& o) {
        if (o.d_) ++o.d_->refs;
        release();
        d_ = o.d_;
        return *this;
    }
    String& operator=(String&& o) noexcept {
        if (this != &o) { release(); d_ = o.d_; o.d_ = nullptr; }
        return *this;
    }
    ~String() { release(); }

    std::string_view view() const { return d_ ? std::string_view(d_->s) : std::string_view(); }
    const std::string& str() const;
    std::size_t size() const { return d_ ? d_->s.size() : 0; }
    bool empty() const { return size() == 0; }
    const char* c_str() const { return str().c_str(); }
    bool operator==(const String& o) const { return d_ == o.d_ || view() == o.view(); }
    bool operator!=(const String& o) const { return !(*this == o); }
    bool operator==(std::string_view o) const { return view() == o; }

private:
    struct Data {
        std::uint32_t refs;
        std::string s;
    };
    void release();
    Data* d_ = nullptr;
};

enum class Type : std::uint8_t { Undefined, Null, Boolean, Number, String, Object };

class Value {
public:
    Value() : type_(Type::Undefined), num_(0) {}
    Value(bool b) : type_(Type::Boolean), num_(b ? 1 : 0) {}
    // The reference player keeps each computed number as a stored value and finds a NaN
    // equal only to the same stored one (a variable read twice, _global.NaN with itself).
    // So every NaN made here gets a payload of its own, which copies keep: NaNs are
    // equal when their bits are (see sameNaN).
    Value(double n) : type_(Type::Number), num_(n == n ? n : freshNaN()) {}
    Value(int n) : type_(Type::Number), num_(n) {}
    Value(unsigned n) : type_(Type::Number), num_(n) {}
    Value(std::int64_t n) : type_(Type::Number), num_(static_cast<double>(n)) {}
    Value(const String& s) : type_(Type::String), str_(s) {}
    Value(String&& s) : type_(Type::String), str_(std::move(s)) {}
    Value(const char* s) : type_(Type::String), str_(s) {}
    Value(std::string_view s) : type_(Type::String), str_(s) {}
    Value(const std::string& s) : type_(Type::String), str_(s) {}
    Value(std::string&& s) : type_(Type::String), str_(std::move(s)) {}
    Value(Object* o);  // null pointer gives null
    static Value null() { Value v; v.type_ = Type::Null; return v; }
    static Value undefined() { return Value(); }
    // The one NaN of _global.NaN and Number.NaN.
    static Value sharedNaN() {
        Value v;
        v.type_ = Type::Number;
        std::uint64_t bits = kSharedNaNBits;
        std::memcpy(&v.num_, &bits, sizeof bits);
        return v;
    }
    // Both NaN and made by the same computation (or both the shared NaN).
    static bool sameNaN(const Value& a, const Value& b) {
        if (a.type_ != Type::Number || b.type_ != Type::Number || a.num_ == a.num_ || b.num_ == b.num_) return false;
        return std::memcmp(&a.num_, &b.num_, sizeof a.num_) == 0;
    }

    Type type() const { return type_; }
    bool isUndefined() const { return type_ == Type::Undefined; }
    bool isNull() const { return type_ == Type::Null; }
    bool isNullish() const { return type_ == Type::Undefined || type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Boolean; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isObject() const { return type_ == Type::Object; }
    bool isPrimitive() const { return type_ != Type::Object; }

    bool asBool() const { return num_ != 0; }
    double asNumber() const { return num_; }
    const String& asString() const { return str_; }
    Object* asObject() const { return obj_; }
    Object* objectOrNull() const { return type_ == Type::Object ? obj_ : nullptr; }

    bool operator==(const Value&) const = delete;

private:
    static constexpr std::uint64_t kSharedNaNBits = 0x7FF8000000000001ull;  // a quiet NaN
    static double freshNaN();  // a quiet NaN with a payload not given before
    Type type_;
    double num_ = 0;
    Object* obj_ = nullptr;
    String str_;
};

}  // namespace avm1
