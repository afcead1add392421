// Theme files: colour texts, YAML themes with their exact error texts,
// colour-preset property lists, names from file names, and the round trip
// through the writer.

#include "lorv_app/theme/theme_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace lorv_app::theme {
namespace {

using lorv_testing::TempDir;
using lorv_testing::write_file;

TEST(ParseHex, AcceptsAndRejects) {
    // White space around the text is trimmed, including the no-break space and the em space, more
    // than one leading # is dropped, and letter case does not matter.
    for (const char* ok : {"##ABCDEF", "#abcdef", "  abcdef \t", "\u00a0#AbCdEf\u2003"})
        EXPECT_EQ(parse_hex(ok).value_or(0), 0xabcdefu) << ok;
    // The length is checked before the digits: five digits give the length error, while six
    // characters with a g in them give the other one.
    EXPECT_EQ(parse_hex("#abcde").error(), "'#abcde' is not a 6-digit hex color");
    EXPECT_EQ(parse_hex("#abcdeg").error(), "'#abcdeg' is not a hex color");
    // The message quotes the text as it was given, with its spaces, although the check works on
    // the trimmed text.
    EXPECT_EQ(parse_hex(" #abcdeg ").error(), "' #abcdeg ' is not a hex color");
    EXPECT_EQ(parse_hex("").error(), "'' is not a 6-digit hex color");
    // Lengths are counted in bytes: "é" is two.
    EXPECT_EQ(parse_hex("#ab\u00e9de").error(), "'#ab\u00e9de' is not a hex color");
    // Two bytes for ab, two for é and three for def make seven, so the length check fails first.
    // The text before it has exactly six bytes and gets as far as the digit check.
    EXPECT_EQ(parse_hex("#ab\u00e9def").error(), "'#ab\u00e9def' is not a 6-digit hex color");
}

// Only the last extension is removed, and a bare .yaml counts as having none. Hyphens and
// underscores split the name into words, but a dot does not, hence My.theme. A name with no words
// left becomes Theme. Upper-casing the first letter can lengthen it, as ß becomes SS, while a ß
// inside a word stays.
TEST(IdAndName, FromFileNames) {
    struct Case {
        const char* file;
        const char* id;
        const char* name;
    } cases[] = {
        {"gruvbox-material_soft.yaml", "gruvbox-material_soft", "Gruvbox Material Soft"},
        {"solarized_light-warm.yaml", "solarized_light-warm", "Solarized Light Warm"},
        {"my.theme.yml", "my.theme", "My.theme"},
        {".yaml", ".yaml", ".yaml"},
        {"--_.yml", "--_", "Theme"},
        {"straße.yaml", "straße", "Straße"},
        {"ßig.yaml", "ßig", "SSig"},
    };
    for (const Case& c : cases) {
        auto [id, name] = id_and_name(c.file);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(name, c.name);
    }
}

// Starts and ends on a line of its own at the top level, so tests can put other keys before or
// after it. The digit-only colours are quoted because plain digits would be read as a number.
constexpr const char* kAnsi =
    "ansi:\n"
    "  normal: ['000000', '110000', '001100', '111100', '000011', '110011', '001111', 'cccccc']\n"
    "  bright: ['222222', 'ff0000', '00ff00', 'ffff00', '0000ff', 'ff00ff', '00ffff', 'ffffff']\n";

class YamlTheme : public ::testing::Test {
protected:
    // Goes through a real file because the loader takes the id, the path and any missing name from
    // the file path. The default file gives the id t.
    std::expected<Theme, std::string> load(const std::string& body, const std::string& file = "t.yaml") {
        write_file(dir / file, body);
        return load_yaml_theme(dir / file);
    }
    TempDir dir;
};

TEST_F(YamlTheme, ReadsEveryField) {
    // The unknown key holds a list to show that keys the reader does not know are skipped whatever
    // their value. The foreground has neither quotes nor #, which works because it contains
    // letters.
    auto t = load("name: Mine\nbackground: '#101010'\nforeground: eeeeee\naccent: '#3366ff'\ncursor: '#ff0000'\n"
                  "selection: '#202040'\nopacity: 0.85\nblur: true\nunknown: [1, 2]\n" +
                  std::string(kAnsi));
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->id, "t");
    EXPECT_EQ(t->name, "Mine");
    // std::get throws if the background was read as a gradient, which fails the test here.
    EXPECT_EQ(std::get<Solid>(t->background).color, 0x101010u);
    EXPECT_EQ(t->foreground, 0xeeeeeeu);
    EXPECT_EQ(t->cursor, 0xff0000u);
    EXPECT_EQ(t->selection, 0x202040u);
    EXPECT_FLOAT_EQ(*t->opacity, 0.85f);
    EXPECT_TRUE(t->blur);
    EXPECT_TRUE(t->dark);
    EXPECT_EQ(rgb_of(t->ansi[1]), 0x110000u);
    // The normal colours fill slots 0 to 7 and the bright ones 8 to 15, so slot 9 is the second
    // bright colour, as slot 1 is the second normal one.
    EXPECT_EQ(rgb_of(t->ansi[9]), 0xff0000u);
    EXPECT_EQ(t->path, dir / "t.yaml");
    EXPECT_TRUE(t->editable());
}

TEST_F(YamlTheme, BackgroundForms) {
    auto v = load("background: { top: '#000000', bottom: '#ffffff' }\nforeground: fff\naccent: '#000000'\n" +
                  std::string(kAnsi));
    EXPECT_FALSE(v);  // foreground of three digits
    // A complete top and bottom pair is enough for a vertical gradient, and the stray left is
    // ignored. With top and left alone neither pair is complete, and the error test expects a
    // refusal.
    v = load("background: { top: '#000000', bottom: '#ffffff', left: '#ff0000' }\nforeground: ffffff\naccent: '#000000'\n" +
             std::string(kAnsi));
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(v->background, (Fill{Vertical{0x000000, 0xffffff}}));
    EXPECT_TRUE(v->dark);
    auto h = load("background:\n  left: '#ffffff'\n  right: '#000000'\nforeground: '000000'\naccent: '#000000'\n" +
                  std::string(kAnsi));
    ASSERT_TRUE(h) << h.error();
    EXPECT_EQ(h->background, (Fill{Horizontal{0xffffff, 0x000000}}));
    // Both gradients run between black and white, so an average of the two ends could not tell
    // them apart. The vertical one starts black and counts as dark; this one starts white and
    // counts as light.
    EXPECT_FALSE(h->dark);
}

TEST_F(YamlTheme, ExactErrorTexts) {
    // A background that fits none of the accepted forms gets this one text, whether it is a
    // half-finished gradient, a number, a boolean or an empty value.
    const std::string fill = "data did not match any variant of untagged enum FillFile";
    struct Case {
        std::string body;
        std::string error;
    } cases[] = {
        {"background: { top: '#000000', left: '#ffffff' }\nforeground: ffffff\naccent: '#000000'\n" + std::string(kAnsi), fill},
        {"background: 123456\nforeground: ffffff\naccent: '#000000'\n" + std::string(kAnsi), fill},
        {"background: true\nforeground: ffffff\naccent: '#000000'\n" + std::string(kAnsi), fill},
        // An unquoted # starts a comment: the value is empty.
        {"background:  #000000\nforeground: ffffff\naccent: '#000000'\n" + std::string(kAnsi), fill},
        {"background: '000000'\nforeground: #ffffff\naccent: '#000000'\n" + std::string(kAnsi),
         "'' is not a 6-digit hex color"},
        {"background: '000000'\naccent: '#000000'\n" + std::string(kAnsi), "missing field `foreground`"},
        {"background: '000000'\nforeground: ffffff\n" + std::string(kAnsi), "missing field `accent`"},
        {"background: '000000'\nforeground: ffffff\naccent: '#000000'\n", "missing field `ansi`"},
        {"background: '000000'\nforeground: ffffff\nforeground: ffffff\naccent: '#000000'\n" + std::string(kAnsi),
         "duplicate field `foreground`"},
        {"background: '000000'\nforeground: ffffff\naccent: '#00000g'\n" + std::string(kAnsi), "'#00000g' is not a hex color"},
        {"background: '000000'\nforeground: ffffff\naccent: '#000000'\nansi:\n  normal: ['000000']\n",
         "invalid length 1, expected an array of length 8"},
        {"background: '000000'\nforeground: ffffff\naccent: '#000000'\nbackground_image: { opacity: 1 }\n" + std::string(kAnsi),
         "missing field `path`"},
        {"- a\n- b\n", "invalid type: sequence, expected struct ThemeFile"},
        {"background: '000000'\nforeground: ffffff\naccent: '#000000'\nansi: 5\n", "invalid type: string \"5\", expected struct AnsiFile"},
    };
    for (const Case& c : cases) {
        auto t = load(c.body);
        ASSERT_FALSE(t) << c.body;
        // Compared as a prefix, so the loader may add details after the expected text. The message
        // on failure shows both.
        EXPECT_TRUE(t.error().starts_with(c.error)) << t.error() << "\nwanted: " << c.error;
    }
    // An empty file, two documents in one file and an unclosed list must all fail, but their
    // wording is left open.
    EXPECT_FALSE(load(""));
    EXPECT_FALSE(load("a: 1\n---\nb: 2\n"));
    EXPECT_FALSE(load("a: [1,\n"));
}

TEST_F(YamlTheme, ClampsAndResolves) {
    // A relative image path is resolved against the themes directory inside this one, and HOME
    // supplies the ~. Both are set so that the expected paths do not depend on the machine.
    lorv_testing::ScopedEnv config("LORV_CONFIG_DIR", dir.path().c_str());
    lorv_testing::ScopedEnv home("HOME", "/home/someone");
    // Ends after the indented ansi block, so keys appended without indentation belong to the top
    // level again.
    std::string head = "background: '000000'\nforeground: ffffff\naccent: '#000000'\n" + std::string(kAnsi);
    // The spaces must be trimmed before the ~ is expanded, since it only counts at the start of
    // the path. The image gives no opacity, which then defaults to 0.3.
    auto t = load(head + "opacity: 1.7\nbackground_image:\n  path: '  ~/pictures/sea.png '\n");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(*t->opacity, 1.f);
    EXPECT_EQ(t->background_image->path, std::filesystem::path("/home/someone/pictures/sea.png"));
    EXPECT_FLOAT_EQ(t->background_image->opacity, 0.3f);
    // Values outside 0 to 1 are clamped and not refused: -2 becomes 0, and the image's 4 becomes 1
    // just as 1.7 did above.
    t = load(head + "opacity: -2\nbackground_image: { path: sea.png, opacity: 4 }\n");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(*t->opacity, 0.f);
    // The theme file lies directly in dir, yet the image is looked for under themes: the base is
    // the configured directory, not the folder of the theme file. No sea.png exists, so loading
    // does not need the image to be there.
    EXPECT_EQ(t->background_image->path, dir.path() / "themes" / "sea.png");
    EXPECT_EQ(t->background_image->opacity, 1.f);
    // The relative path is written back as the full one, and reads back equal.
    write_file(dir / "round.yaml", to_yaml(*t));
    auto again = load_yaml_theme(dir / "round.yaml");
    ASSERT_TRUE(again) << again.error();
    // The reload must not resolve the path a second time, which holds because the written path is
    // absolute.
    EXPECT_EQ(again->background_image, t->background_image);
}

TEST_F(YamlTheme, NameRules) {
    std::string body = "background: 'ffffff'\nforeground: '000000'\naccent: '#000000'\n" + std::string(kAnsi);
    auto t = load("name: ''\n" + body, "solarized_light-warm.yaml");
    ASSERT_TRUE(t);
    // An empty name that is spelled out is kept. Only a missing name line falls back to the file
    // name.
    EXPECT_EQ(t->name, "");
    t = load(body, "solarized_light-warm.yaml");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "Solarized Light Warm");
    t = load(body, "Loud.YAML");
    ASSERT_TRUE(t);
    // The extension is matched without regard to case, so an upper-case YAML file can be edited
    // too.
    EXPECT_TRUE(t->editable());
}

TEST_F(YamlTheme, RoundTripThroughToYaml) {
    Theme t;
    // A quote, a backslash, a tab and a line break each need escaping in a quoted YAML string; one
    // left raw would break the file or change the name.
    t.name = "Quote \" back\\slash\ttab\nline";
    t.background = Vertical{0x010203, 0xfffefd};
    t.foreground = 0xe0e0e0;
    t.accent = 0x00c2ff;
    t.cursor = 0xf5a15c;
    t.selection = 0x334455;
    t.opacity = 0.7f;
    t.blur = true;
    t.background_image = BackgroundImage{"/tmp/with \"quote\".png", 0.45f};
    // Each step adds 15 to all three channels, ending at 225 for slot 15, so no channel carries
    // into the next and the sixteen colours all differ.
    for (std::size_t i = 0; i < 16; ++i) t.ansi[i] = ansi_of(static_cast<Rgb>(i * 0x0f0f0f));
    t.path = dir / "rt.yml";
    write_file(*t.path, to_yaml(t));
    auto back = load_yaml_theme(*t.path);
    ASSERT_TRUE(back) << back.error() << "\n"
                      << to_yaml(t);
    // The writer gets a theme whose id and darkness are not set, because the loader derives them
    // from the file name and the background. They are filled in by hand here so that whole themes
    // can be compared.
    t.id = "rt";
    t.dark = is_dark(t.background);
    EXPECT_EQ(*back, t);

    std::string yaml = to_yaml(t);
    // 0.7f is not exactly 0.7, so printing all its digits would give 0.699999988. The writer must
    // use a short form that still reads back as the same float.
    EXPECT_NE(yaml.find("opacity: 0.7\n"), std::string::npos);
    EXPECT_NE(yaml.find("background: { top: \"#010203\", bottom: \"#fffefd\" }\n"), std::string::npos);
    t.opacity = 1.f;
    t.blur = false;
    yaml = to_yaml(t);
    EXPECT_NE(yaml.find("opacity: 1\n"), std::string::npos);
    // Blur is written only when it is on; a file without the key reads back as off.
    EXPECT_EQ(yaml.find("blur"), std::string::npos);
}

TEST_F(YamlTheme, EveryBuiltInRoundTrips) {
    // Taken by value because the built-ins have no path and each copy needs one to be written.
    for (Theme t : builtins()) {
        // The file is named after the id, since the loader takes the id from there and the
        // comparison covers it.
        t.path = dir / (t.id + ".yaml");
        ASSERT_TRUE(write_theme_file(t)) << t.id;
        auto back = load_yaml_theme(*t.path);
        ASSERT_TRUE(back) << t.id << ": " << back.error();
        EXPECT_EQ(*back, t) << t.id;
    }
}

TEST_F(YamlTheme, WriteNeedsAFile) {
    Theme t = builtins().front();
    auto r = write_theme_file(t);
    ASSERT_FALSE(r);
    // A built-in has no path, so the writer has nowhere to put it and reports that instead of
    // choosing a place.
    EXPECT_EQ(r.error().message(), "theme is not file-backed");
    EXPECT_FALSE(t.editable());
}

TEST_F(YamlTheme, OnlyRegularFilesAreRead) {
    // The name ends like a theme's, so only the check of the file type can turn it away.
    std::filesystem::create_directory(dir / "folder.yaml");
    auto t = load_yaml_theme(dir / "folder.yaml");
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), "not a regular file");
    // A FIFO named like a theme would block a reader that opened it.
    ASSERT_EQ(::mkfifo((dir / "pipe.itermcolors").c_str(), 0600), 0);
    EXPECT_EQ(load_colour_preset(dir / "pipe.itermcolors").error(), "not a regular file");
}

// std::to_string writes six decimals, so 0.02 becomes 0.020000. The components are fractions from
// 0 to 1, not bytes.
std::string plist_colour(const char* key, double r, double g, double b) {
    return "<key>" + std::string(key) + "</key><dict><key>Red Component</key><real>" + std::to_string(r) +
           "</real><key>Green Component</key><real>" + std::to_string(g) + "</real><key>Blue Component</key><real>" +
           std::to_string(b) + "</real><key>Alpha Component</key><real>1</real></dict>\n";
}

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n" + body + "</dict></plist>\n";
}

// Leaves out the entry numbered skip; the default -1 matches none and writes all sixteen. Red
// rises from 0 to 1 in steps of 1/15 while green and blue stay fixed, so each slot has its own
// colour.
std::string ansi_entries(int skip = -1) {
    std::string s;
    for (int i = 0; i < 16; ++i)
        if (i != skip) s += plist_colour(("Ansi " + std::to_string(i) + " Color").c_str(), i / 15.0, 0.5, 1.0);
    return s;
}

TEST_F(YamlTheme, ColourPresetPropertyLists) {
    write_file(dir / "Deep Sea.itermcolors",
               plist(ansi_entries() + plist_colour("Background Color", 0, 0, 0) +
                     plist_colour("Foreground Color", 1, 1, 1) + plist_colour("Cursor Color", 0.02, 0.02, 0.02)));
    auto t = load_colour_preset(dir / "Deep Sea.itermcolors");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->id, "Deep Sea");
    EXPECT_EQ(t->name, "Deep Sea");
    // The cursor barely differs from the background: the accent is bright blue.
    EXPECT_EQ(t->cursor, 0x050505u);
    // A preset has no accent of its own, so one must be chosen. Slot 12 is bright blue, the fifth
    // of the bright half, and its red is 12/15 of 255, or 204.
    EXPECT_EQ(t->accent, rgb_of(t->ansi[12]));
    EXPECT_EQ(rgb_of(t->ansi[0]), 0x0080ffu);  // 0.5 * 255 = 127.5 -> 128
    // Coming from a file is not enough to be editable: the writer produces YAML, which a preset
    // reader could not read back.
    EXPECT_FALSE(t->editable());
    EXPECT_TRUE(t->dark);

    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {plist(ansi_entries(7) + plist_colour("Background Color", 0, 0, 0) + plist_colour("Foreground Color", 1, 1, 1)),
         "missing or malformed 'Ansi 7 Color'"},
        {plist(ansi_entries() + plist_colour("Foreground Color", 1, 1, 1)), "missing 'Background Color'"},
        {plist(ansi_entries() + plist_colour("Background Color", 0, 0, 0)), "missing 'Foreground Color'"},
        {"<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
         "not a colour-preset property list (expected a dictionary)"},
    };
    for (const Case& c : cases) {
        write_file(dir / "x.itermcolors", c.text);
        auto r = load_colour_preset(dir / "x.itermcolors");
        ASSERT_FALSE(r);
        // Preset errors are compared whole, unlike the YAML ones, so nothing may be added to them.
        EXPECT_EQ(r.error(), c.error);
    }
    // Integer components do not count.
    std::string ints = ansi_entries() + plist_colour("Foreground Color", 1, 1, 1) +
                       "<key>Background Color</key><dict><key>Red Component</key><integer>0</integer>"
                       "<key>Green Component</key><real>0</real><key>Blue Component</key><real>0</real></dict>";
    write_file(dir / "x.itermcolors", plist(ints));
    // A single integer component spoils the whole colour, although green and blue are valid. The
    // entry is then reported as missing, not as malformed.
    EXPECT_EQ(load_colour_preset(dir / "x.itermcolors").error(), "missing 'Background Color'");
}

}  // namespace
}  // namespace lorv_app::theme
