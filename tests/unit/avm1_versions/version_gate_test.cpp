// Built-in behaviours the reference traces show: what older movies see, references to removed
// clips, number digits, Matrix methods on other objects, objects made from a Date prototype.
#include <gtest/gtest.h>

#include "run_helpers.h"

namespace {

struct Case {
    const char* name;
    int version;
    const char* source;
    const char* trace;
};

// ASSetPropFlags(_global, "flash", 0, 5248): the clear flags make flash.* visible to SWF 6.
constexpr const char* kShowFlash = "push 5248, 0, \"flash\", \"_global\"; getvariable; push 4, \"ASSetPropFlags\"; "
                                   "callfunction; pop; ";

const Case kCases[] = {
    // Every package is found on the one flash object, whichever was installed first.
    {"flash_packages_after_unhiding", 6,
     "push \"flash\"; getvariable; typeof; trace; SHOW"
     "push \"flash\"; getvariable; push \"geom\"; getmember; typeof; trace; "
     "push \"flash\"; getvariable; push \"filters\"; getmember; typeof; trace; "
     "push \"flash\"; getvariable; push \"external\"; getmember; push \"ExternalInterface\"; getmember; typeof; trace",
     "undefined\nobject\nobject\nfunction\n"},
    // A member hidden from the version is still the object's own, though it reads undefined.
    {"hidden_member_is_own", 6,
     "SHOW push \"EI\", \"flash\"; getvariable; push \"external\"; getmember; push \"ExternalInterface\"; getmember; "
     "setvariable; push \"_toXML\", 1, \"EI\"; getvariable; push \"hasOwnProperty\"; callmethod; trace; "
     "push \"EI\"; getvariable; push \"_toXML\"; getmember; typeof; trace; "
     "push \"nothing\", 1, \"EI\"; getvariable; push \"hasOwnProperty\"; callmethod; trace",
     "true\nundefined\nfalse\n"},
    {"hidden_member_is_own_swf8", 8,
     "push \"EI\", \"flash\"; getvariable; push \"external\"; getmember; push \"ExternalInterface\"; getmember; "
     "setvariable; push \"EI\"; getvariable; push \"_toXML\"; getmember; typeof; trace",
     "function\n"},
    // A reference to a removed clip takes no broadcaster; once its path names a clip again,
    // the broadcaster methods go to that clip.
    {"broadcaster_on_rebound_clip", 8,
     "push \"d\", 1, \"c\", 2, \"createEmptyMovieClip\"; callfunction; setvariable; "
     "push 0, \"d\"; getvariable; push \"removeMovieClip\"; callmethod; pop; "
     "push \"d\"; getvariable; push 1, \"AsBroadcaster\"; getvariable; push \"initialize\"; callmethod; pop; "
     "push \"d\"; getvariable; push \"addListener\"; getmember; typeof; trace; "
     "push 2, \"c\", 2, \"createEmptyMovieClip\"; callfunction; pop; "
     "push \"d\"; getvariable; push 1, \"AsBroadcaster\"; getvariable; push \"initialize\"; callmethod; pop; "
     "push \"d\"; getvariable; push \"addListener\"; getmember; typeof; trace",
     "undefined\nfunction\n"},
    // Fifteen digits found by scaling in extended precision, rounded half up.
    {"number_digits", 8, "push 8.202282455500304; trace; push 1.7976931348623157e308; trace; push 0.1666666666666667; trace",
     "8.2022824555003\n1.79769313486231e+308\n0.166666666666667\n"},
    // Matrix methods borrowed by a plain object: createBox sets only the translation,
    // invert leaves it NaN.
    {"matrix_methods_on_plain_objects", 8,
     "push \"M\", \"flash\"; getvariable; push \"geom\"; getmember; push \"Matrix\"; getmember; push \"prototype\"; "
     "getmember; setvariable; push \"o\", 0, \"Object\"; newobject; setvariable; "
     "push \"o\"; getvariable; push \"createBox\", \"M\"; getvariable; push \"createBox\"; getmember; setmember; "
     "push 3, 2, 4, 3, 4, 5, \"o\"; getvariable; push \"createBox\"; callmethod; pop; "
     "push \"o\"; getvariable; push \"tx\"; getmember; trace; push \"o\"; getvariable; push \"a\"; getmember; trace; "
     "push \"o\"; getvariable; push \"a\", 3; setmember; push \"o\"; getvariable; push \"b\", 2; setmember; "
     "push \"o\"; getvariable; push \"c\", 5; setmember; push \"o\"; getvariable; push \"d\", 3; setmember; "
     "push \"o\"; getvariable; push \"invert\", \"M\"; getvariable; push \"invert\"; getmember; setmember; "
     "push 0, \"o\"; getvariable; push \"invert\"; callmethod; pop; "
     "push \"o\"; getvariable; push \"a\"; getmember; trace; push \"o\"; getvariable; push \"tx\"; getmember; trace",
     "2\nundefined\n-3\nNaN\n"},
    // Only Date itself makes dates: an object whose prototype is a Date has no time.
    {"date_prototype_makes_no_date", 8,
     "function T() {}; push \"T\"; getvariable; push \"prototype\", 0, \"Date\"; newobject; setmember; "
     "push \"t\", 0, \"T\"; newobject; setvariable; push 0, \"t\"; getvariable; push \"getYear\"; callmethod; typeof; "
     "trace; push 0, \"Date\"; newobject; push \"getYear\"; callmethod; typeof; trace",
     "undefined\nnumber\n"},
    // ASnative(666, n): the Stage accessors.
    {"asnative_stage_accessors", 8,
     "push \"st\", 2, 666, 2, \"ASnative\"; callfunction; setvariable; push \"exactFit\", 1, \"st\"; callfunction; pop; "
     "push \"g\", 1, 666, 2, \"ASnative\"; callfunction; setvariable; push 0, \"g\"; callfunction; trace",
     "exactFit\n"},
    // A function with no public name is a new object on each ASnative call from SWF 6 on.
    {"asnative_fresh_functions_swf6", 6,
     "push 204, 2106, 2, \"ASnative\"; callfunction; push 204, 2106, 2, \"ASnative\"; callfunction; equals2; trace; "
     "push 3, 200, 2, \"ASnative\"; callfunction; push 3, 200, 2, \"ASnative\"; callfunction; equals2; trace",
     "false\ntrue\n"},
    {"asnative_same_functions_swf5", 5,
     "push 204, 2106, 2, \"ASnative\"; callfunction; push 204, 2106, 2, \"ASnative\"; callfunction; equals2; trace",
     "true\n"},
};

class VersionGates : public ::testing::TestWithParam<Case> {};

TEST_P(VersionGates, Trace) {
    std::string source = GetParam().source;
    for (size_t at; (at = source.find("SHOW")) != std::string::npos;) source.replace(at, 4, kShowFlash);
    EXPECT_EQ(avm1test::runSnippet(source, GetParam().version), GetParam().trace) << source;
}

INSTANTIATE_TEST_SUITE_P(Avm1, VersionGates, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
