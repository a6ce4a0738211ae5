package main

import (
	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"
)

// API rules. Every rule of the four record collections demands a signed-in
// user who owns the record; an update may not name another owner (the update
// rule sees the stored `user`, the body rule the submitted one).
const (
	ruleSignedIn = `@request.auth.id != "" && @request.auth.collectionName = "users"`
	ruleOwner    = ruleSignedIn + ` && user = @request.auth.id`
	ruleUpdate   = ruleOwner + ` && (@request.body.user:isset = false || @request.body.user = @request.auth.id)`
	ruleSelf     = `@request.auth.id != "" && id = @request.auth.id`
)

// ownedCollections are the collections whose records belong to one user.
var ownedCollections = []string{"devices", "playlists", "favorites", "category_prefs"}

func init() {
	migrations.Register(upCollections, downCollections, "1734000000_kelora_collections.go")
	migrations.Register(upFavoritesUnique, downFavoritesUnique, "1765800000_kelora_favorites_unique.go")
}

func upCollections(app core.App) error {
	users, err := app.FindCollectionByNameOrId("users")
	if err != nil {
		return err
	}
	users.ListRule = types.Pointer(ruleSelf)
	users.ViewRule = types.Pointer(ruleSelf)
	users.CreateRule = types.Pointer("") // open sign-up
	users.UpdateRule = types.Pointer(ruleSelf)
	users.DeleteRule = types.Pointer(ruleSelf)
	users.PasswordAuth.Enabled = true
	users.PasswordAuth.IdentityFields = []string{core.FieldNameEmail}
	if err := app.Save(users); err != nil {
		return err
	}

	devices := ownedCollection(users.Id, "devices")
	devices.Fields.Add(
		&core.TextField{Name: "device_id", Required: true, Max: 255},
		&core.TextField{Name: "device_name", Max: 100},
		&core.TextField{Name: "device_platform", Max: 100},
	)
	addTimes(devices)
	devices.AddIndex("idx_devices_device_id", true, "`device_id`", "")
	devices.AddIndex("idx_devices_user", false, "`user`", "")

	playlists := ownedCollection(users.Id, "playlists")
	playlists.Fields.Add(
		&core.TextField{Name: "name", Max: 1000},
		&core.TextField{Name: "url"},
		&core.SelectField{Name: "type", Values: []string{"m3u", "xstream"}, MaxSelect: 1, Required: true},
		&core.BoolField{Name: "enabled"},
		// The client may send null here: PocketBase text fields store it as "".
		&core.TextField{Name: "username"},
		&core.TextField{Name: "password"},
		&core.TextField{Name: "epg_url"},
		&core.TextField{Name: "expires", Max: 100},
		// "integer or null": number fields store null as 0.
		&core.NumberField{Name: "max_streams"},
		&core.NumberField{Name: "current_streams"},
		&core.NumberField{Name: "channels"},
		&core.NumberField{Name: "movies"},
		&core.NumberField{Name: "series"},
		&core.NumberField{Name: "categories"},
	)
	addTimes(playlists)
	playlists.AddIndex("idx_playlists_user", false, "`user`", "")

	// `playlist` is the provider id as plain text, not a relation: deleting a
	// provider leaves its favourites and category preferences.
	favorites := ownedCollection(users.Id, "favorites")
	favorites.Fields.Add(
		&core.TextField{Name: "playlist", Required: true, Max: 255},
		&core.TextField{Name: "stream_id", Required: true, Max: 1000},
		&core.SelectField{Name: "type", Values: []string{"live", "vod", "series"}, MaxSelect: 1, Required: true},
		&core.TextField{Name: "name"},
		&core.TextField{Name: "thumbnail"},
	)
	addTimes(favorites)
	favorites.AddIndex("idx_favorites_owner", false, "`user`, `playlist`, `type`", "")

	prefs := ownedCollection(users.Id, "category_prefs")
	prefs.Fields.Add(
		&core.TextField{Name: "playlist", Required: true, Max: 255},
		&core.SelectField{Name: "type", Values: []string{"live", "vod", "series"}, MaxSelect: 1, Required: true},
		&core.TextField{Name: "category_id", Max: 1000},
		&core.BoolField{Name: "hidden"},
		&core.NumberField{Name: "sort_order"},
	)
	addTimes(prefs)
	prefs.AddIndex("idx_category_prefs_owner", false, "`user`, `playlist`, `type`", "")

	for _, c := range []*core.Collection{devices, playlists, favorites, prefs} {
		if err := app.Save(c); err != nil {
			return err
		}
	}
	return nil
}

func downCollections(app core.App) error {
	for _, name := range ownedCollections {
		c, err := app.FindCollectionByNameOrId(name)
		if err != nil {
			continue
		}
		if err := app.Delete(c); err != nil {
			return err
		}
	}
	return nil
}

// ownedCollection makes a base collection with owner-only rules and the
// required `user` relation to "users" (deleted with its user).
func ownedCollection(usersID, name string) *core.Collection {
	c := core.NewBaseCollection(name)
	c.ListRule = types.Pointer(ruleOwner)
	c.ViewRule = types.Pointer(ruleOwner)
	c.CreateRule = types.Pointer(ruleOwner)
	c.UpdateRule = types.Pointer(ruleUpdate)
	c.DeleteRule = types.Pointer(ruleOwner)
	c.Fields.Add(&core.RelationField{
		Name:          "user",
		CollectionId:  usersID,
		MaxSelect:     1,
		Required:      true,
		CascadeDelete: true,
	})
	return c
}

func addTimes(c *core.Collection) {
	c.Fields.Add(
		&core.AutodateField{Name: "created", OnCreate: true},
		&core.AutodateField{Name: "updated", OnCreate: true, OnUpdate: true},
	)
}

// favoriteItemIndex keeps one favourite per user, provider, item and type, so
// that two devices marking the same item at once cannot both create it.
const favoriteItemIndex = "idx_favorites_item"

// upFavoritesUnique merges the duplicates that racing creates left behind
// into their oldest record, then adds the unique index.
func upFavoritesUnique(app core.App) error {
	var groups []struct {
		User     string `db:"user"`
		Playlist string `db:"playlist"`
		StreamID string `db:"stream_id"`
		Type     string `db:"type"`
	}
	err := app.DB().NewQuery("SELECT [[user]], [[playlist]], [[stream_id]], [[type]] FROM {{favorites}}" +
		" GROUP BY [[user]], [[playlist]], [[stream_id]], [[type]] HAVING COUNT(*) > 1").All(&groups)
	if err != nil {
		return err
	}
	for _, g := range groups {
		dups, err := app.FindRecordsByFilter("favorites",
			"user = {:user} && playlist = {:playlist} && stream_id = {:stream} && type = {:type}",
			"created,id", 0, 0,
			dbx.Params{"user": g.User, "playlist": g.Playlist, "stream": g.StreamID, "type": g.Type})
		if err != nil {
			return err
		}
		if len(dups) < 2 {
			continue
		}
		kept := dups[0]
		for _, field := range []string{"name", "thumbnail"} {
			for i := len(dups) - 1; i > 0 && kept.GetString(field) == ""; i-- {
				kept.Set(field, dups[i].GetString(field))
			}
		}
		if err := app.Save(kept); err != nil {
			return err
		}
		for _, r := range dups[1:] {
			if err := app.Delete(r); err != nil {
				return err
			}
		}
		app.Logger().Info("favourite duplicates merged", "kept", kept.Id, "removed", len(dups)-1)
	}

	favorites, err := app.FindCollectionByNameOrId("favorites")
	if err != nil {
		return err
	}
	favorites.AddIndex(favoriteItemIndex, true, "`user`, `playlist`, `stream_id`, `type`", "")
	return app.Save(favorites)
}

func downFavoritesUnique(app core.App) error {
	favorites, err := app.FindCollectionByNameOrId("favorites")
	if err != nil {
		return err
	}
	favorites.RemoveIndex(favoriteItemIndex)
	return app.Save(favorites)
}
