// Descriptor bytes: slot lists, consecutive slots, by-value flags, padding.
#include <rts/descriptor.h>

#include <gtest/gtest.h>

namespace {

// Three by-reference parameters in slots 7, 3, 9: a slot list of 6 bytes
// after the 2-byte header, so the elements start at offset 8.
alignas(4) const uint8_t by_reference_list[] = {
    0x00, 3, 7, 0, 3, 0, 9, 0,
    4, 0, 0, 0, 0x0d, 0x00, 9, 0x14,
    1, 0, 0, 0, 0x19, 0x00, 0, 0,
    4, 0, 0, 0, 0x0d, 0x00, 9, 0x14,
};

// Three by-value parameters in slots 9, 13, 7: padding of two spaces.
alignas(4) const uint8_t by_value_list[] = {
    0x04, 3, 9, 0, 13, 0, 7, 0,
    4, 0, 0, 0, 0x0d, 0x80, 9, 0x14,
    4, 0, 0, 0, 0x0d, 0x80, 9, 0x14,
    4, 0, 0, 0, 0x0d, 0x80, 9, 0x14,
};

// Five parameters in consecutive slots from 0; the last is a pointer.
alignas(4) const uint8_t consecutive[] = {
    0x02, 5, 0, 0,
    1, 0, 0, 0, 0x19, 0x00, 0, 0,
    1, 0, 0, 0, 0x19, 0x00, 0, 0,
    1, 0, 0, 0, 0x19, 0x00, 0, 0,
    1, 0, 0, 0, 0x19, 0x00, 0, 0,
    4, 0, 0, 0, 0x1f, 0x40, 0, 0,
};

// One by-value parameter: header 2 + slot 2 = 4, no padding.
alignas(4) const uint8_t one_by_value[] = {
    0x04, 1, 16, 0,
    4, 0, 0, 0, 0x0d, 0x80, 9, 0x14,
};

alignas(4) const uint8_t no_parameters[] = {0x00, 0, ' ', ' '};

TEST(Descriptor, SlotListsAndElements) {
    auto d = rts::read_descriptor(by_reference_list);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->count, 3);
    EXPECT_EQ(d->size, sizeof by_reference_list);
    EXPECT_EQ(d->slot(0), 7);
    EXPECT_EQ(d->slot(1), 3);
    EXPECT_EQ(d->slot(2), 9);
    EXPECT_EQ(d->element(1).width, 1u);
    EXPECT_EQ(d->element(1).kind, rts::kind::text);
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(d->by_value(i));

    auto v = rts::read_descriptor(by_value_list);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->slot(1), 13);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(v->by_value(i));
    EXPECT_EQ(v->element(2).digits, 9);
    EXPECT_EQ(v->element(2).scale, 0x14);
}

TEST(Descriptor, ConsecutiveSlotsAndShortForms) {
    auto d = rts::read_descriptor(consecutive);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size, sizeof consecutive);
    for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(d->slot(i), i);
    EXPECT_EQ(d->element(4).kind, rts::kind::pointer);
    EXPECT_EQ(d->element(4).passing, rts::passing::pointer);
    EXPECT_FALSE(d->by_value(4));

    auto one = rts::read_descriptor(one_by_value);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size, sizeof one_by_value);
    EXPECT_EQ(one->slot(0), 16);

    auto none = rts::read_descriptor(no_parameters);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(none->size, 4u);
}

TEST(Descriptor, MalformedBytesAreRejected) {
    auto changed = [](const uint8_t* bytes, size_t size, size_t at, uint8_t value) {
        std::vector<uint8_t> copy(bytes, bytes + size);
        copy[at] = value;
        return copy;
    };
    std::vector<uint8_t> bad[] = {
        changed(by_value_list, sizeof by_value_list, 0, 0x00),          // by value, flag missing
        changed(by_reference_list, sizeof by_reference_list, 0, 0x04),  // flag without by value
        changed(by_reference_list, sizeof by_reference_list, 0, 0x01),  // unknown flag
        changed(no_parameters, sizeof no_parameters, 3, 0x00),         // padding not spaces
    };
    for (const auto& bytes : bad) EXPECT_FALSE(rts::read_descriptor(bytes.data()));
    EXPECT_FALSE(rts::read_descriptor(nullptr));
}

}  // namespace
