package main

import (
	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
)

func registerHooks(app core.App) {
	// Device take-over: a signed-in user creates a "devices"
	// record for its installation; when that device_id is held by another
	// user's record (invisible to this user), the stale record is removed in
	// the same transaction, so the unique index on device_id admits the new
	// record. A duplicate of the user's own record is left alone and refused
	// by the unique index ("Value must be unique."), which the client resolves
	// with a second lookup and an update. The create rule has been checked
	// before this hook runs, so only a signed-in user creating its own record
	// gets here.
	app.OnRecordCreateRequest("devices").BindFunc(func(e *core.RecordRequestEvent) error {
		deviceID := e.Record.GetString("device_id")
		owner := e.Record.GetString("user")
		if deviceID == "" || owner == "" {
			return e.Next()
		}
		return e.App.RunInTransaction(func(txApp core.App) error {
			stale, err := txApp.FindAllRecords("devices",
				dbx.HashExp{"device_id": deviceID},
				dbx.Not(dbx.HashExp{"user": owner}),
			)
			if err != nil {
				return err
			}
			for _, r := range stale {
				if err := txApp.Delete(r); err != nil {
					return err
				}
				txApp.Logger().Info("device taken over", "device", r.Id)
			}
			e.App = txApp
			return e.Next()
		})
	})

	// Guests get 401 on record lists instead of an empty list, so that a
	// client whose token the server no longer accepts sees a failure rather
	// than an account without providers.
	guarded := append([]string{"users"}, ownedCollections...)
	app.OnRecordsListRequest(guarded...).BindFunc(func(e *core.RecordsListRequestEvent) error {
		if e.Auth == nil {
			return e.UnauthorizedError("The request requires valid record authorization token.", nil)
		}
		return e.Next()
	})
}
