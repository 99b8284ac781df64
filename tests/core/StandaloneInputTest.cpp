/*
 * Checks whether the standalone's input stays open at first start, one row per driver type and
 * device pair: under ALSA only two different named devices qualify.
 */
#include "standalone/StandaloneInput.h"

#include <gtest/gtest.h>

TEST (StandaloneInput, OpenAtFirstStartOnlyWhereItCannotFeedBack)
{
    struct Case
    {
        const char *type, *input, *output;
        bool open;
    };
    // JACK passes with "system" on both sides, while ALSA's "default" on both is refused.
    for (const auto& c : { Case { "JACK", "system", "system", true },
                           Case { "ALSA", "USB Audio CODEC", "HDA Intel PCH", true },
                           Case { "ALSA", "default", "default", false },     // the machine's own mic and speakers
                           Case { "ALSA", "HDA Intel PCH", "HDA Intel PCH", false },
                           Case { "ALSA", "", "HDA Intel PCH", false },      // no input device open
                           Case { "ALSA", "HDA Intel PCH", "", false } })
        EXPECT_EQ (Utilities::inputStaysOpenAtFirstStart (c.type, c.input, c.output), c.open)
            << c.type << " in '" << c.input << "' out '" << c.output << "'";
}
