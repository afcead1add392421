// The application's asset source: own icons in front of the kit's, the
// "stock/" way around them, and exact, case-sensitive paths.

#include "lorv_app/assets/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace lorv_app::assets {
namespace {

// Fetches icons through Assets and inspects the returned bytes as SVG text, which text() makes
// searchable. The tests go from the list of own icons, through the choice between an own icon and
// the kit's, to the results for wrong or empty paths and the contents of a listing. Each test
// makes its own Assets, so none depends on another having run.
std::string text(const Assets::Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(Assets, FortyNineOwnIconsAndTheApplicationIcon) {
    auto paths = own_paths();
    EXPECT_EQ(paths.size(), 50u);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "app/lorv.svg"), 1);
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.starts_with("icons/agents/"); }), 17);
    Assets a;
    for (const auto& p : paths) {
        auto got = a.fetch(p);
        // Two checks in one: the fetch did not fail, and it found bytes. A fetch can succeed and
        // still hold nothing.
        ASSERT_TRUE(got && *got) << p;
        std::string svg = text(**got);
        EXPECT_TRUE(svg.starts_with("<svg")) << p;
        // The application icon and the agent icons are exempt from the drawing rules below.
        if (!p.starts_with("icons/") || p.starts_with("icons/agents/")) continue;
        // Interface icons: a 24 x 24 view box drawn in the text colour.
        EXPECT_NE(svg.find("viewBox=\"0 0 24 24\""), std::string::npos) << p;
        EXPECT_NE(svg.find("currentColor"), std::string::npos) << p;
        // Two icons depart from the common stroke: plus is drawn heavier and ellipsis has no
        // stroke attribute at all.
        if (p == "icons/plus.svg")
            EXPECT_NE(svg.find("stroke-width=\"2.5846\""), std::string::npos);
        else if (p == "icons/ellipsis.svg")
            EXPECT_EQ(svg.find("stroke="), std::string::npos);
        else
            EXPECT_NE(svg.find("stroke-width=\"2.1\" stroke-linecap=\"round\" stroke-linejoin=\"round\""), std::string::npos) << p;
    }
}

TEST(Assets, OwnIconsReplaceTheKitsAndStockReachesThem) {
    Assets a;
    auto own = a.fetch("icons/search.svg");
    auto kit = a.fetch("stock/icons/search.svg");
    ASSERT_TRUE(own && *own);
    ASSERT_TRUE(kit && *kit);
    EXPECT_NE(text(**own), text(**kit));
    EXPECT_NE(text(**own).find("currentColor"), std::string::npos);
    // The kit has no terminal icon.
    ASSERT_TRUE(a.fetch("icons/terminal.svg").value());
    // The error names the path left after "stock/" is removed, not the path that was asked for.
    EXPECT_EQ(a.fetch("stock/icons/terminal.svg").error(), "could not find asset at path \"icons/terminal.svg\"");
}

TEST(Assets, PathsAreExact) {
    Assets a;
    EXPECT_EQ(a.fetch("ICONS/EYE.SVG").error(), "could not find asset at path \"ICONS/EYE.SVG\"");
    // An empty path, or "stock/" with nothing after it, is a success without bytes, unlike an
    // unknown name, which is an error.
    auto empty = a.fetch("");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(*empty);
    auto stock = a.fetch("stock/");
    ASSERT_TRUE(stock);
    EXPECT_FALSE(*stock);
    EXPECT_FALSE(a.load("ICONS/EYE.SVG"));
    EXPECT_TRUE(a.load("icons/eye.svg"));
    // The kit's components still find their icons by the kit's own paths.
    EXPECT_TRUE(a.load("stock/search.svg"));
}

TEST(Assets, ListingIsTheKits) {
    Assets a;
    auto listed = a.list("icons/");
    EXPECT_FALSE(listed.empty());
    // These paths can be fetched or belong to own icons, yet a listing leaves them out.
    for (const char* own : {"icons/agents/claude.svg", "icons/git-sync.svg", "icons/terminal.svg"})
        EXPECT_EQ(std::find(listed.begin(), listed.end(), own), listed.end()) << own;
    EXPECT_NE(std::find(listed.begin(), listed.end(), "icons/search.svg"), listed.end());
}

}  // namespace
}  // namespace lorv_app::assets
