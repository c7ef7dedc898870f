// The launch request as qlaunch builds it, and the report fields.
#include <quendar_ide/request.h>

#include <launcher/request_block.h>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace rb = launcher::request_block;
using quendar_ide::build_request;
using quendar_ide::RequestFields;

// Copies the field's full width, padding and NUL bytes included, so a comparison also catches a
// wrong pad byte behind the text, which reading it as a C string would miss.
std::string field(const std::vector<uint8_t>& block, rb::Field f) {
    return std::string(rb::text(block.data(), f), f.width);
}

// resize() appends pad bytes up to width, so "prog" at 260 becomes four letters and 256 blanks; a
// text longer than width would be cut instead.
std::string padded(std::string text, size_t width, char pad) {
    text.resize(width, pad);
    return text;
}

TEST(IdeRequest, FieldsOfAProgramWithLibrariesHookAndWords) {
    auto block = build_request({.program = "prog",
                                .words = {"alpha", "b c"},
                                .libraries = {"one.lbr", "two.lbr"},
                                .hook = "hook",
                                .link = true});
    ASSERT_TRUE(block) << block.error();
    ASSERT_EQ(block->size(), rb::size);
    EXPECT_EQ(field(*block, rb::program_file), padded("prog", 260, ' '));
    // One blank joins the names: 7 + 1 + 7 = 15 characters, then 245 blanks.
    EXPECT_EQ(field(*block, rb::library_list), padded("one.lbr two.lbr", 260, ' '));
    EXPECT_EQ(field(*block, rb::hook_program), padded("hook", 260, ' '));
    // The words are joined without quoting, so "b c" no longer shows as one word. The tail is
    // filled with NULs, unlike the blank-filled name fields.
    EXPECT_EQ(field(*block, rb::command_tail), padded("alpha b c", 768, '\0'));
    // build_request leaves both report fields zero; set_report_fields writes them later, into the
    // block's final data area.
    EXPECT_EQ(rb::get32(block->data(), rb::notify_window), 0u);
    EXPECT_EQ(rb::get32(block->data(), rb::reply_channel), 0u);
    // The link is asked for as the launcher tests it: both texts non-empty and
    // start-up item 1 not all zero.
    EXPECT_STREQ(rb::text(block->data(), rb::text_1), quendar_ide::link_text_1);
    EXPECT_STREQ(rb::text(block->data(), rb::text_2), quendar_ide::link_text_2);
    EXPECT_NE(field(*block, rb::startup_item_1), std::string(12, '\0'));
    EXPECT_NE(field(*block, rb::startup_item_2), std::string(12, '\0'));
}

TEST(IdeRequest, NoLinkNoHookNoWords) {
    // An absent hook or library list must come out as blanks, but an absent tail and start-up item
    // as zero bytes.
    auto block = build_request({.program = "p", .link = false});
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)[rb::text_1.offset], 0);
    EXPECT_EQ((*block)[rb::text_2.offset], 0);
    EXPECT_EQ(field(*block, rb::startup_item_1), std::string(12, '\0'));
    EXPECT_EQ(field(*block, rb::hook_program), std::string(260, ' '));
    EXPECT_EQ(field(*block, rb::library_list), std::string(260, ' '));
    EXPECT_EQ(field(*block, rb::command_tail), std::string(768, '\0'));
}

TEST(IdeRequest, FieldsThatFillTheirWidthAndOnesThatDoNotFit) {
    // error_names is a piece of text the error must contain, so that a refusal for some other
    // field does not pass; it is empty where the request is accepted.
    struct Case {
        RequestFields fields;
        bool ok;
        const char* error_names;
    };
    // The separating blank counts towards the width. Two library names of 130 make 130 + 1 + 130 =
    // 261, one over 260; a word of 767, a blank and an empty word make exactly 768.
    const Case cases[] = {
        {{.program = std::string(260, 'p')}, true, ""},
        {{.program = std::string(261, 'p')}, false, "program file name"},
        {{.program = "p", .libraries = {std::string(260, 'l')}}, true, ""},
        {{.program = "p", .libraries = {std::string(130, 'l'), std::string(130, 'l')}}, false,
         "library list"},
        {{.program = "p", .hook = std::string(261, 'h')}, false, "hook"},
        // 768 bytes fill the tail exactly; it then needs no NUL.
        {{.program = "p", .words = {std::string(767, 'w'), ""}}, true, ""},
        {{.program = "p", .words = {std::string(768, 'w'), "x"}}, false, "command tail"},
    };
    for (const Case& c : cases) {
        auto block = build_request(c.fields);
        EXPECT_EQ(block.ok(), c.ok) << c.error_names;
        if (!c.ok) {
            EXPECT_NE(block.error().find(c.error_names), std::string::npos) << block.error();
        }
    }
    // The table shows only that this request is accepted. Here the content is checked: the last
    // byte is the blank before the empty word, with no NUL after it.
    auto full = build_request({.program = "p", .words = {std::string(767, 'w'), ""}});
    EXPECT_EQ(field(*full, rb::command_tail), std::string(767, 'w') + " ");
}

TEST(IdeRequest, ReportFieldsOnlyWhereTheDataAreaHoldsThem) {
    // The fill byte makes untouched bytes recognisable. 528 bytes are just enough for both report
    // fields.
    std::vector<uint8_t> data(528, 0xAA);
    EXPECT_TRUE(quendar_ide::set_report_fields(data, 0x01020304, 7));
    EXPECT_EQ(rb::get32(data.data(), rb::notify_window), 0x01020304u);
    EXPECT_EQ(rb::get32(data.data(), rb::reply_channel), 7u);
    EXPECT_EQ(data[519], 0xAA);
    EXPECT_EQ(data[520], 0x04);  // little-endian

    std::vector<uint8_t> short_data(527, 0xAA);
    EXPECT_FALSE(quendar_ide::set_report_fields(short_data, 1, 2));
    // The notify window field at 520 to 523 would still fit in 527 bytes, so this shows that the
    // size is checked before either field is written.
    EXPECT_EQ(short_data, std::vector<uint8_t>(527, 0xAA));
}

}  // namespace
