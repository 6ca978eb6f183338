// The child's list of the reply forms it takes, as the host reads it from the child's answer.
#include <gtest/gtest.h>

#include "common/BytesReplies.h"

using namespace VelmoraBundle;

TEST(BytesReplies, OnlyAListNamingTheBytesFormSaysSo) {
    const struct {
        const char* list;
        bool takesBytes;
    } cases[] = {{"bytes", true}, {"Bytes", true},          {" json , bytes\t", true}, {"bytes,", true},
                 {"", false},     {"json", false},          {"bytesx", false},         {"by tes", false},
                 {",,", false},   {"xbytes, bytes2", false}};
    for (const auto& entry : cases) {
        EXPECT_EQ(RepliesTakeBytes(entry.list), entry.takesBytes) << '"' << entry.list << '"';
    }
}
