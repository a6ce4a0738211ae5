package main

import (
	"net/http"
	"strings"
	"sync"
	"testing"

	"github.com/pocketbase/pocketbase/core"
)

// Devices of one user marking the same item at once leave one favourite.
func TestFavoriteCreatedOnce(t *testing.T) {
	u := newUser(t)
	item := map[string]any{"user": u.id, "playlist": "p1", "stream_id": "42", "type": "live", "name": "News"}
	const racers = 8
	statuses := make([]reply, racers)
	var wg sync.WaitGroup
	for i := range statuses {
		wg.Add(1)
		go func() {
			defer wg.Done()
			statuses[i] = callAt(t, http.DefaultClient, baseURL, u.token, "POST", records("favorites"), item)
		}()
	}
	wg.Wait()
	created := 0
	for _, r := range statuses {
		switch {
		case r.Status == 200:
			created++
		case r.Status != 400 || !strings.Contains(r.Raw, "validation_not_unique"):
			t.Errorf("racing create: %d %s", r.Status, r.Raw)
		}
	}
	found := call(t, u.token, "GET", listPath("favorites", eq("stream_id", "42")), nil).items()
	if created != 1 || len(found) != 1 {
		t.Fatalf("%d creates succeeded, %d records stored", created, len(found))
	}
	// The same item of another type, provider or user is another favourite.
	for _, other := range []map[string]any{
		{"user": u.id, "playlist": "p1", "stream_id": "42", "type": "vod"},
		{"user": u.id, "playlist": "p2", "stream_id": "42", "type": "live"},
	} {
		create(t, u, "favorites", other)
	}
	v := newUser(t)
	create(t, v, "favorites", map[string]any{"user": v.id, "playlist": "p1", "stream_id": "42", "type": "live"})
}

// The migration folds the duplicates of a database from before the unique
// index into their oldest record and keeps every distinct favourite.
func TestFavoriteDuplicatesMerged(t *testing.T) {
	app := core.NewBaseApp(core.BaseAppConfig{DataDir: t.TempDir()})
	if err := app.Bootstrap(); err != nil {
		t.Fatal(err)
	}
	defer app.ResetBootstrapState()
	if err := app.RunAllMigrations(); err != nil {
		t.Fatal(err)
	}
	if err := downFavoritesUnique(app); err != nil {
		t.Fatal(err)
	}
	users, _ := app.FindCollectionByNameOrId("users")
	owner := core.NewRecord(users)
	owner.SetEmail("owner@example.com")
	owner.SetPassword("pass word 1")
	if err := app.Save(owner); err != nil {
		t.Fatal(err)
	}
	favorites, _ := app.FindCollectionByNameOrId("favorites")
	add := func(stream, typ, name, thumb string) string {
		r := core.NewRecord(favorites)
		r.Load(map[string]any{"user": owner.Id, "playlist": "p1", "stream_id": stream, "type": typ, "name": name, "thumbnail": thumb})
		if err := app.Save(r); err != nil {
			t.Fatal(err)
		}
		return r.Id
	}
	dupIDs := []string{add("7", "live", "", "http://i/7.png"), add("7", "live", "Seven", ""), add("7", "live", "", "")}
	single := add("8", "live", "Eight", "")
	otherType := add("7", "vod", "Film", "")

	if err := upFavoritesUnique(app); err != nil {
		t.Fatal(err)
	}
	all, err := app.FindAllRecords("favorites")
	if err != nil {
		t.Fatal(err)
	}
	byKey := map[string]*core.Record{}
	for _, r := range all {
		byKey[r.GetString("stream_id")+"/"+r.GetString("type")] = r
	}
	merged := byKey["7/live"]
	if len(all) != 3 || merged == nil || byKey["8/live"].Id != single || byKey["7/vod"].Id != otherType {
		t.Fatalf("after the merge: %d records %v", len(all), byKey)
	}
	if !strings.Contains(strings.Join(dupIDs, " "), merged.Id) || merged.GetString("name") != "Seven" || merged.GetString("thumbnail") != "http://i/7.png" {
		t.Errorf("merged record %s: name %q thumbnail %q", merged.Id, merged.GetString("name"), merged.GetString("thumbnail"))
	}
	again := core.NewRecord(favorites)
	again.Load(map[string]any{"user": owner.Id, "playlist": "p1", "stream_id": "7", "type": "live"})
	if err := app.Save(again); err == nil {
		t.Errorf("a duplicate was stored after the migration")
	}
}
