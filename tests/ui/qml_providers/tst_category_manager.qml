import QtQuick
import QtTest
import Kelora.Controls
import Kelora.Providers
import Kelora.Test

// The category manager over an M3U provider with the categories Arts, Kids, News and Sport,
// against the real account server. The provider's catalogue is not cached before the manager
// opens.
TestCase {
    id: tc
    name: "CategoryManager"
    when: windowShown
    visible: true
    width: 1100
    height: 760

    readonly property string password: "correct horse 8"
    property int leaves: 0
    property int changes: 0

    Component {
        id: managerComponent
        CategoryManager {
            width: tc.width
            height: tc.height
            focus: true
            session: TestServices.session
            onLeave: tc.leaves++
            onCategoriesChanged: tc.changes++
        }
    }

    function init() {
        const email = TestServices.newEmail();
        verify(TestServices.createAccount(email, password));
        verify(TestServices.signIn(email, password));
        verify(Fixtures.addPlaylist({ name: "Home", type: "m3u", url: Fixtures.url("/good.m3u") }));
        leaves = 0;
        changes = 0;
    }
    function cleanup() {
        TestServices.signOut();
    }
    function item(root, name) {
        return findChild(root, name);
    }
    function makeManager() {
        const manager = createTemporaryObject(managerComponent, tc, { provider: Fixtures.playlists()[0] });
        manager.forceActiveFocus();
        tryCompare(manager.model, "loading", false, 20000);
        compare(manager.model.error, "");
        return manager;
    }
    function names(manager) {
        const list = item(manager, "categoryRows");
        list.forceLayout();
        const out = [];
        for (let i = 0; i < list.count; ++i)
            out.push(list.itemAtIndex(i).name);
        return out;
    }
    function row(manager, name) {
        const list = item(manager, "categoryRows");
        list.forceLayout();
        for (let i = 0; i < list.count; ++i)
            if (list.itemAtIndex(i).name === name)
                return list.itemAtIndex(i);
        return null;
    }
    function waitIdle(manager) {
        tryCompare(manager.model, "busy", false, 10000);
        compare(manager.model.error, "");
    }

    function test_hide_unhide_and_selection() {
        const manager = makeManager();
        compare(names(manager), ["Arts", "Kids", "News", "Sport"]); // fetched, then name order
        compare(row(manager, "News").streamCount, 2);
        verify(item(manager, "categorySearch").activeFocus);
        compare(item(manager, "categoryCounts").text, "4 visible · 0 hidden · 4 total");

        mouseClick(item(row(manager, "Kids"), "hideCategory"));
        waitIdle(manager);
        compare(changes, 1);
        verify(row(manager, "Kids").hidden);
        compare(item(manager, "categoryCounts").text, "3 visible · 1 hidden · 4 total");

        // Selection: four rows selected list three names and the rest as a count.
        // The toolbar's room is kept while nothing is selected: the rows stay where they are.
        const toolbar = item(manager, "selectionToolbar");
        verify(!toolbar.shown && !toolbar.enabled);
        const rowY = row(manager, "Arts").mapToItem(null, 0, 0).y;
        mouseClick(item(row(manager, "Arts"), "selectCategory"));
        verify(toolbar.shown && toolbar.enabled);
        compare(row(manager, "Arts").mapToItem(null, 0, 0).y, rowY);
        mouseClick(item(manager, "selectShown"));
        compare(manager.model.selectedSummary, "Selected: Arts, Kids, News +1 more");
        compare(item(manager, "hideSelected").text, "Hide Selected (4)");
        // The search keeps the selection, a filter clears it.
        manager.model.search = "new";
        compare(names(manager), ["News"]);
        compare(manager.model.selectedCount, 4);
        verify(item(manager, "reorderHint").visible);
        manager.model.search = "";
        waitForRendering(manager); // the toolbar moves when the hint goes
        mouseClick(item(manager, "filter:hidden"));
        compare(manager.model.selectedCount, 0);
        compare(names(manager), ["Kids"]);
        mouseClick(item(row(manager, "Kids"), "selectCategory"));
        compare(item(manager, "unhideShown").text, "Unhide Shown");
        mouseClick(item(manager, "unhideSelected"));
        waitIdle(manager);
        compare(names(manager), []);
        mouseClick(item(manager, "filter:all"));
        compare(manager.model.hiddenCount, 0);

        // What the server holds: a record for Kids, visible again; categories without one
        // come after it.
        manager.model.reload();
        waitIdle(manager);
        compare(names(manager), ["Kids", "Arts", "News", "Sport"]);
        compare(manager.model.hiddenCount, 0);
        keyClick(Qt.Key_Escape);
        compare(leaves, 1);
    }

    function test_drag_save_and_reset() {
        const manager = makeManager();
        verify(manager.model.reorderAllowed);
        // Drag Arts onto the lower half of Kids: it goes one place down.
        const arts = row(manager, "Arts");
        const kids = row(manager, "Kids");
        const handle = item(arts, "dragHandle");
        const list = item(manager, "categoryRows");
        mousePress(handle, handle.width / 2, handle.height / 2);
        verify(row(manager, "Arts").dragged);
        const below = list.mapFromItem(kids, 10, kids.height * 0.75);
        const from = list.mapFromItem(handle, handle.width / 2, handle.height / 2);
        mouseMove(handle, handle.width / 2, handle.height / 2 + (below.y - from.y));
        mouseRelease(handle, handle.width / 2, handle.height / 2 + (below.y - from.y));
        compare(manager.model.dragged, "");
        compare(names(manager), ["Kids", "Arts", "News", "Sport"]);
        verify(manager.model.orderChanged);
        verify(item(manager, "orderNotice").visible);
        // Visibility waits for the order.
        verify(!item(row(manager, "News"), "hideCategory").enabled);
        verify(!item(manager, "filter:hidden").enabled);

        // Reset puts back the saved order.
        mouseClick(item(manager, "resetOrder"));
        compare(names(manager), ["Arts", "Kids", "News", "Sport"]);
        verify(!manager.model.orderChanged);

        // Drag again and save: a record for every category.
        manager.model.startDrag(row(manager, "Arts").categoryId);
        manager.model.dropOn(row(manager, "Kids").categoryId, true);
        manager.model.endDrag();
        compare(item(manager, "saveOrder").text, "Save Order (2)");
        mouseClick(item(manager, "saveOrder"));
        waitIdle(manager);
        verify(!manager.model.orderChanged);
        compare(changes, 1);
        manager.model.reload();
        waitIdle(manager);
        compare(names(manager), ["Kids", "Arts", "News", "Sport"]);

        // A search stops dragging.
        manager.model.search = "a";
        verify(!manager.model.reorderAllowed);
        manager.model.search = "";
        verify(manager.model.reorderAllowed);
    }
}
