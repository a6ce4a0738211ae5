import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Providers
import Kelora.Test

// The providers page against the real account server, with M3U playlists, guides and an Xtream
// Codes panel on the fixture server. Every test signs in to a fresh account.
TestCase {
    id: tc
    name: "PlaylistsPage"
    when: windowShown
    visible: true
    width: 1200
    height: 800

    readonly property string password: "correct horse 8"
    property int backs: 0
    property int changes: 0

    Component {
        id: pageComponent
        PlaylistsPage {
            width: tc.width
            height: tc.height
            focus: true
            session: TestServices.session
            onBack: tc.backs++
            onPlaylistsChanged: tc.changes++
        }
    }

    function init() {
        const email = TestServices.newEmail();
        verify(TestServices.createAccount(email, password));
        verify(TestServices.signIn(email, password));
        backs = 0;
        changes = 0;
    }
    function cleanup() {
        TestServices.signOut();
    }

    function item(root, name) {
        return findChild(root, name);
    }
    function makePage(props) {
        const page = createTemporaryObject(pageComponent, tc, props || {});
        page.forceActiveFocus();
        tryCompare(page.model, "loading", false, 10000);
        return page;
    }
    // Fills the form through its fields and saves, recording every stage the save passes.
    function fillAndSave(page, fields) {
        const m = page.model;
        if (fields.type === "xstream")
            mouseClick(item(page, "typeXtream"));
        m.name = fields.name;
        m.url = fields.url;
        if (fields.username !== undefined)
            m.username = fields.username;
        if (fields.password !== undefined)
            m.password = fields.password;
        if (fields.epgUrl !== undefined)
            m.epgUrl = fields.epgUrl;
        const stages = [];
        const record = () => {
            if (stages[stages.length - 1] !== m.stage)
                stages.push(m.stage);
        };
        m.stageChanged.connect(record);
        mouseClick(item(page, "savePlaylist"));
        tryCompare(m, "saving", false, 20000);
        m.stageChanged.disconnect(record);
        return stages;
    }

    function test_add_m3u_and_xtream() {
        const page = makePage();
        verify(item(page, "emptyList").visible);
        keyClick(Qt.Key_Return); // the highlight starts on "Add Your First Playlist"
        compare(page.model.view, "detail");
        verify(item(page, "whyPanel").visible);

        // M3U with its own guide, typed without a scheme.
        let stages = fillAndSave(page, { name: "  Home  ", url: Fixtures.bareUrl("/good.m3u"),
                                         epgUrl: Fixtures.url("/guide.xml") });
        compare(page.model.saveError, "");
        compare(stages.filter(s => s !== "validating"), ["checking", "saving", "loading-data", "loading-epg", "done"]);
        compare(page.model.view, "list");
        compare(changes, 1);
        let records = Fixtures.playlists();
        compare(records.length, 1);
        compare(records[0].name, "Home");
        compare(records[0].url, Fixtures.url("/good.m3u"));
        compare(records[0].channels, 5);
        compare(records[0].categories, 4);
        compare(Fixtures.cachedLiveCategories(records[0].id), 4);
        verify(Fixtures.cachedProgrammes(records[0].id) > 0);

        // Xtream Codes: the guide comes from the panel's own address.
        tryCompare(page.model, "loading", false);
        page.model.openAdd();
        stages = fillAndSave(page, { type: "xstream", name: "Panel", url: Fixtures.url(""),
                                     username: "alice", password: "s3cret" });
        compare(page.model.saveError, "");
        compare(stages.filter(s => s !== "validating"), ["checking", "saving", "loading-data", "loading-epg", "done"]);
        records = Fixtures.playlists();
        compare(records.length, 2);
        const xtream = records[0];
        compare(xtream.type, "xstream");
        compare(xtream.username, "alice");
        compare(xtream.max_streams, 2);
        compare(xtream.channels, 2);
        compare(xtream.movies, 2);
        compare(xtream.series, 1);
        verify(xtream.expires.startsWith("2030-01-01"));
        compare(Fixtures.cachedLiveCategories(xtream.id), 2);
        verify(Fixtures.cachedProgrammes(xtream.id) > 0);

        // The list: newest first, with the type shown under the name.
        tryCompare(page.model, "loading", false);
        compare(page.model.providers.count, 2);
        const rows = item(page, "playlistRows");
        rows.forceLayout();
        compare(rows.itemAtIndex(0).detail, "Xtream Codes · " + Fixtures.url(""));
        compare(rows.itemAtIndex(1).detail, "M3U · " + Fixtures.url("/good.m3u"));
    }

    function test_playlist_names_its_guide() {
        const page = makePage();
        page.model.openAdd();
        let shown = "";
        const watch = () => { if (page.model.epgUrl !== "") shown = page.model.epgUrl; };
        page.model.formChanged.connect(watch);
        fillAndSave(page, { name: "Named", url: Fixtures.url("/named-guide.m3u") });
        page.model.formChanged.disconnect(watch);
        compare(page.model.saveError, "");
        compare(shown, Fixtures.url("/guide.xml"));
        const records = Fixtures.playlists();
        compare(records[0].epg_url, Fixtures.url("/guide.xml"));
        verify(Fixtures.cachedProgrammes(records[0].id) > 0);
    }

    function test_refused_saves_store_nothing_data() {
        return [
            { tag: "empty playlist", fields: { name: "Empty", url: Fixtures.url("/empty.m3u") },
              error: "Invalid M3U playlist: no channels found." },
            { tag: "wrong password", fields: { type: "xstream", name: "Panel", url: Fixtures.url(""),
                                               username: "alice", password: "nope" },
              error: "Invalid Xtream Codes credentials. Authentication failed." },
            { tag: "blank name", fields: { name: "   ", url: Fixtures.url("/good.m3u") },
              error: "Name is required" },
            { tag: "blank url", fields: { name: "X", url: "   " }, error: "URL is required" },
        ];
    }
    function test_refused_saves_store_nothing(data) {
        const page = makePage();
        page.model.openAdd();
        const stages = fillAndSave(page, data.fields);
        compare(page.model.saveError, data.error);
        compare(page.model.stageText, data.error);
        compare(page.model.stage, "validating");
        verify(stages.indexOf("saving") < 0);
        compare(page.model.view, "detail");
        verify(item(page, "saveError").visible);
        compare(item(page, "saveErrorMessage").text, data.error);
        compare(Fixtures.playlists().length, 0);
        compare(changes, 0);
    }

    function test_retry_after_catalogue_failure_updates_the_same_record() {
        const page = makePage();
        page.model.openAdd();
        // "broken" logs in, but its series categories answer 404: the catalogue load fails.
        const stages = fillAndSave(page, { type: "xstream", name: "Panel", url: Fixtures.url(""),
                                           username: "broken", password: "s3cret" });
        verify(stages.indexOf("loading-data") >= 0);
        verify(page.model.saveError.length > 0);
        compare(page.model.view, "detail");
        compare(page.model.editMode, false);
        compare(Fixtures.playlists().length, 1);

        fillAndSave(page, { name: "Panel", url: Fixtures.url(""), username: "alice", password: "s3cret" });
        compare(page.model.saveError, "");
        const records = Fixtures.playlists();
        compare(records.length, 1);
        compare(records[0].username, "alice");
    }

    function test_edit_keeps_xtream_guide_url_and_delete() {
        verify(Fixtures.addPlaylist({ name: "Panel", type: "xstream", url: Fixtures.url(""),
                                      username: "alice", password: "s3cret",
                                      epg_url: Fixtures.url("/guide.xml") }));
        const page = makePage();
        compare(page.model.providers.count, 1);
        keyClick(Qt.Key_Return); // the row's main button opens the edit form
        compare(page.model.view, "detail");
        verify(page.model.editMode);
        compare(item(page, "savePlaylist").text, "Save Changes");
        verify(!item(page, "whyPanel").visible);
        compare(page.model.username, "alice");
        page.model.name = "Renamed";
        mouseClick(item(page, "savePlaylist"));
        tryCompare(page.model, "saving", false, 20000);
        compare(page.model.saveError, "");
        compare(page.model.view, "list");
        let records = Fixtures.playlists();
        compare(records.length, 1);
        compare(records[0].name, "Renamed");
        compare(records[0].epg_url, Fixtures.url("/guide.xml"));

        tryCompare(page.model, "loading", false);
        page.model.openEdit(records[0].id);
        mouseClick(item(page, "deletePlaylist"));
        verify(item(page, "deleteConfirm").visible);
        compare(item(page, "deleteQuestion").text,
                "Are you sure you want to delete \"Renamed\"? This action cannot be undone.");
        mouseClick(item(page, "cancelDelete"));
        verify(!item(page, "deleteConfirm").visible);
        mouseClick(item(page, "deletePlaylist"));
        mouseClick(item(page, "confirmDelete"));
        tryCompare(page.model, "view", "list");
        tryCompare(page.model, "loading", false);
        compare(Fixtures.playlists().length, 0);
        compare(page.model.providers.count, 0);
        compare(changes, 2);
    }

    function test_refresh_all_counts_failures() {
        for (const name of ["One", "Two"])
            verify(Fixtures.addPlaylist({ name: name, type: "m3u", url: Fixtures.url("/good.m3u") }));
        verify(Fixtures.addPlaylist({ name: "Gone", type: "m3u", url: Fixtures.url("/missing.m3u") }));
        const page = makePage();
        compare(page.model.providers.count, 3);
        mouseClick(item(page, "refreshAllHeader"));
        tryCompare(page.model, "refreshingAll", false, 20000);
        compare(page.model.pageError, "1 of 3 playlists failed to refresh");
        verify(item(page, "pageError").visible);
        verify(!item(page, "playlistRows").visible);
        // The good ones got their summary.
        const counted = Fixtures.playlists().filter(r => r.channels === 5);
        compare(counted.length, 2);
    }

    function test_guide_buttons() {
        verify(Fixtures.addPlaylist({ name: "No guide", type: "m3u", url: Fixtures.url("/good.m3u") }));
        verify(Fixtures.addPlaylist({ name: "Panel", type: "xstream", url: Fixtures.url(""),
                                      username: "alice", password: "s3cret" }));
        const page = makePage();
        const rows = item(page, "playlistRows");
        rows.forceLayout();
        verify(item(rows.itemAtIndex(0), "refreshGuide").enabled); // Xtream: derived guide
        verify(!item(rows.itemAtIndex(1), "refreshGuide").enabled);
        mouseClick(item(page, "refreshAllGuides"));
        tryCompare(page.model, "refreshingAllGuides", false, 20000);
        compare(page.model.pageError, "");
        verify(Fixtures.cachedProgrammes(Fixtures.playlists()[0].id) > 0);
    }

    function test_keyboard_numbering() {
        verify(Fixtures.addPlaylist({ name: "One", type: "m3u", url: Fixtures.url("/good.m3u") }));
        const page = makePage();
        compare(page.model.highlightCount, 7);
        tryVerify(() => item(page, "openPlaylist").activeFocus);
        keyClick(Qt.Key_Up);
        compare(page.model.highlight, 0);
        keyClick(Qt.Key_Down);
        verify(item(page, "manageCategories").activeFocus);
        for (let i = 0; i < 10; ++i)
            keyClick(Qt.Key_Down);
        compare(page.model.highlight, 6); // stops at "Refresh All EPG"
        verify(item(page, "refreshAllGuides").activeFocus);
        keyClick(Qt.Key_Up);
        keyClick(Qt.Key_Up);
        verify(item(page, "addPlaylist").activeFocus);
        keyClick(Qt.Key_Return);
        compare(page.model.view, "detail");
        compare(page.model.editMode, false);
        verify(item(page, "nameField").activeFocus);
        keyClick(Qt.Key_Escape); // the form's Escape returns to the list, not out of the page
        compare(page.model.view, "list");
        compare(backs, 0);
        keyClick(Qt.Key_Escape);
        compare(backs, 1);
    }

    // The form with keys alone: Enter saves from a field, Escape leaves without saving.
    function test_form_by_keys() {
        const page = makePage();
        keyClick(Qt.Key_Return); // "Add Your First Playlist"
        verify(item(page, "nameField").activeFocus);
        for (const c of "Keys")
            keyClick(c);
        for (let i = 0; i < 4 && !item(page, "urlField").activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(item(page, "urlField").activeFocus);
        for (const c of Fixtures.url("/good.m3u"))
            keyClick(c);
        keyClick(Qt.Key_Return);
        tryCompare(page.model, "view", "list", 20000);
        compare(page.model.saveError, "");
        let records = Fixtures.playlists();
        compare(records.length, 1);
        compare(records[0].name, "Keys");

        tryCompare(page.model, "loading", false);
        tryVerify(() => item(page, "openPlaylist").activeFocus);
        keyClick(Qt.Key_Return); // the row opens its edit form
        compare(page.model.view, "detail");
        verify(item(page, "nameField").activeFocus);
        keyClick("X");
        keyClick(Qt.Key_Escape);
        compare(page.model.view, "list");
        compare(backs, 0);
        compare(Fixtures.playlists()[0].name, "Keys");
    }

    function test_first_provider_mode() {
        const page = makePage({ initialAdd: true, showLogout: true });
        tryCompare(page.model, "view", "detail");
        verify(item(page, "formLogout").visible);
        tryVerify(() => item(page, "nameField").activeFocus);
        mouseClick(item(page, "cancelForm"));
        tryCompare(page.model, "loading", false);
        compare(page.model.view, "list"); // it opens by itself only once
        verify(item(page, "listLogout").visible);
        verify(!item(page, "refreshAllHeader").visible);
    }

    function test_url_scheme_rules() {
        compare(page_model.normaliseUrl("  example.com/a.m3u "), "http://example.com/a.m3u");
        compare(page_model.normaliseUrl("HTTPS://Example.com"), "HTTPS://Example.com");
        compare(page_model.normaliseUrl("http://x"), "http://x");
        compare(page_model.normaliseUrl("ftp://x"), "http://ftp://x");
    }
    PlaylistsPageModel {
        id: page_model
    }
}
