// Built-ins seen from movies of older versions, and references to clips that were removed.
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
