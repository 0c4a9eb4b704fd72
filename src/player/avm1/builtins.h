// Built-in classes and functions of the ActionScript runtime, and small text helpers they
// share with the interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "avm1/vm.h"

namespace avm1 {

void installBuiltins(Vm& vm);

// One install function per family, each in its own file.
void installObjectAndFunction(Vm& vm);
void installArray(Vm& vm);
void installStringNumberBoolean(Vm& vm);
void installMath(Vm& vm);
void installDate(Vm& vm);
void installGlobalFunctions(Vm& vm);
void installMovieClip(Vm& vm);
// The frame (0-based) a goto names, as the reference player reads it: "path:frame" picks
// another clip into n; a value whose text is a whole number is that frame (wrapping at 2^32,
// so 4294967301 is 5), any other text is a frame label. False when it names no frame.
bool gotoTarget(Vm& vm, DisplayNode*& n, const Value& v, int& frame);
// WaitForFrame2: whether the frame v names is loaded; a value naming no frame counts as loaded.
bool frameLoadedFor(Vm& vm, DisplayNode* n, const Value& v);
void installSystemObjects(Vm& vm);   // Key, Mouse, Stage, System, SharedObject, AsBroadcaster
void installXml(Vm& vm);             // XML, XMLNode, LoadVars
// A load that can never succeed (movies never reach files or the network): onData(undefined)
// reaches the receiver on a later frame, as the reference player reports a missing file.
void failLoadLater(Vm& vm, const Value& receiver);
void installStyleSheet(Vm& vm);      // TextField.StyleSheet (style_sheet.cpp; needs TextField)
void installGeom(Vm& vm);            // flash.geom.*, Color, TextFormat
void installError(Vm& vm);
void installAsNative(Vm& vm);       // ASnative(n, m); after all the others (asnative.cpp)

// UTF-8 helpers (strings are UTF-8; lengths and indices count characters).
void appendUtf8(std::string& out, std::uint32_t cp);
std::uint32_t firstCodePoint(std::string_view s);
std::size_t utf8Offset(std::string_view s, std::size_t charIndex);  // byte offset of a char
// Units [a, b) of s counted in UTF-16 units, as UTF-8 (a split surrogate pair gives U+FFFD).
String utf16Substring(std::string_view s, std::size_t a, std::size_t b);
std::string substringExtract(std::string_view s, double index1, double count, bool chars);

// Deterministic transcendental functions (the same digits on every platform).
double mathSin(double x);
double mathCos(double x);
double mathTan(double x);
double mathAtan(double x);
double mathAtan2(double y, double x);
double mathAsin(double x);
double mathAcos(double x);
double mathExp(double x);
double mathLog(double x);
double mathPow(double x, double y);

// toUpperCase / toLowerCase of one UTF-16 unit (case_map.cpp).
std::uint32_t caseMapUnit(std::uint32_t unit, bool upper);

// parseInt / parseFloat with the reference player's reading of odd input (globals.cpp).
// radix < 0: none given.
double parseIntQuirks(std::string_view s, int radix);
double parseFloatQuirks(std::string_view s);

// Helpers for writing natives.
inline Object* thisObject(const Value& self) { return self.objectOrNull(); }
double argNumber(Vm& vm, Args a, std::size_t i, double dflt = 0);
String argString(Vm& vm, Args a, std::size_t i);
// Creates a constructor function with its prototype object, stored as global name.
FunctionObject* makeClass(Vm& vm, Object* owner, const char* name, NativeFn call, NativeFn construct,
                          Object* proto = nullptr);

}  // namespace avm1
