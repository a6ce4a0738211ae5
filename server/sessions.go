package main

import (
	"net/http"
	"strings"

	"github.com/golang-jwt/jwt/v5"
	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/apis"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/hook"
	"github.com/pocketbase/pocketbase/tools/security"
	"github.com/spf13/cast"
)

// Per-device sessions. Every sign-in of a user starts a "sessions" record and
// its token names it (claim "sid"); a token refresh keeps the session. Each
// request with a user token is accepted only while its session exists, so:
//
//   - POST /api/kelora/sign-out ends the caller's session and its token with it,
//     while the user's other devices stay signed in (rotating the user's token
//     key would sign them all out);
//   - a session is bound to the first device record its token registers or
//     updates, and deleting that device record (from this or another device)
//     ends it;
//   - deleting the user deletes the sessions.
//
// The collection has no API rules: only the server and superusers see it.

const (
	sessionsCollection = "sessions"
	sessionClaim       = "sid"
	sessionEndedText   = "The session has ended. Sign in again."
)

func init() {
	migrations.Register(upSessions, downSessions, "1766000000_kelora_sessions.go")
}

func upSessions(app core.App) error {
	users, err := app.FindCollectionByNameOrId("users")
	if err != nil {
		return err
	}
	c := core.NewBaseCollection(sessionsCollection)
	c.Fields.Add(
		&core.RelationField{Name: "user", CollectionId: users.Id, Required: true, MaxSelect: 1, CascadeDelete: true},
		&core.TextField{Name: "device_id", Max: 255},
	)
	addTimes(c)
	c.AddIndex("idx_sessions_user_device", false, "`user`, `device_id`", "")
	return app.Save(c)
}

func downSessions(app core.App) error {
	c, err := app.FindCollectionByNameOrId(sessionsCollection)
	if err != nil {
		return nil
	}
	return app.Delete(c)
}

// requestClaims are the claims of the request's bearer token, unverified: only
// read after the framework has accepted the token.
func requestClaims(e *core.RequestEvent) jwt.MapClaims {
	token := e.Request.Header.Get("Authorization")
	if len(token) > 7 && (token[:7] == "Bearer " || token[:7] == "bearer ") {
		token = token[7:]
	}
	if token == "" {
		return nil
	}
	claims, err := security.ParseUnverifiedJWT(token)
	if err != nil {
		return nil
	}
	return claims
}

// isUser tells a regular user's record from a superuser's.
func isUser(r *core.Record) bool {
	return r != nil && r.Collection().Name == "users"
}

// liveSession is the caller's session record, or nil when its token names none
// that exists.
func liveSession(e *core.RequestEvent) *core.Record {
	if !isUser(e.Auth) {
		return nil
	}
	sid := cast.ToString(requestClaims(e)[sessionClaim])
	if sid == "" {
		return nil
	}
	s, err := e.App.FindRecordById(sessionsCollection, sid)
	if err != nil || s.GetString("user") != e.Auth.Id {
		return nil
	}
	return s
}

// sessionToken is a regular auth token of the record, with the session claim.
func sessionToken(r *core.Record, sid string) (string, error) {
	claims := jwt.MapClaims{
		core.TokenClaimType:         core.TokenTypeAuth,
		core.TokenClaimId:           r.Id,
		core.TokenClaimCollectionId: r.Collection().Id,
		core.TokenClaimRefreshable:  true,
		sessionClaim:                sid,
	}
	return security.NewJWT(claims, r.TokenKey()+r.Collection().AuthToken.Secret, r.Collection().AuthToken.DurationTime())
}

func registerSessions(app core.App) {
	// Sign-in starts a session; a refresh by a live session keeps it.
	app.OnRecordAuthRequest("users").BindFunc(func(e *core.RecordAuthRequestEvent) error {
		// A superuser's impersonation token stays the static token it is.
		if e.AuthMethod == "" && !isUser(e.Auth) {
			return e.Next()
		}
		var session *core.Record
		// Only a refresh carries its session over; a sign-in (even with another user's token
		// still attached) starts a new one.
		if e.AuthMethod == "" && e.Auth != nil && e.Auth.Id == e.Record.Id {
			session = liveSession(e.RequestEvent)
		}
		if session == nil {
			collection, err := e.App.FindCollectionByNameOrId(sessionsCollection)
			if err != nil {
				return err
			}
			session = core.NewRecord(collection)
			session.Set("user", e.Record.Id)
			if err := e.App.Save(session); err != nil {
				return err
			}
		}
		token, err := sessionToken(e.Record, session.Id)
		if err != nil {
			return e.InternalServerError("Failed to create auth token.", err)
		}
		e.Token = token
		return e.Next()
	})

	// The first device a session registers is the device it belongs to (the client registers
	// its own right after signing in).
	bindDevice := func(e *core.RecordRequestEvent) error {
		if err := e.Next(); err != nil {
			return err
		}
		if session := liveSession(e.RequestEvent); session != nil && session.GetString("device_id") == "" {
			session.Set("device_id", e.Record.GetString("device_id"))
			if err := e.App.Save(session); err != nil {
				e.App.Logger().Warn("session not bound to its device", "error", err)
			}
		}
		return nil
	}
	app.OnRecordCreateRequest("devices").BindFunc(bindDevice)
	app.OnRecordUpdateRequest("devices").BindFunc(bindDevice)

	// A deleted device is signed out, whoever deleted it.
	app.OnRecordAfterDeleteSuccess("devices").BindFunc(func(e *core.RecordEvent) error {
		deviceID := e.Record.GetString("device_id")
		if deviceID != "" {
			ended, err := e.App.FindAllRecords(sessionsCollection,
				dbx.HashExp{"user": e.Record.GetString("user"), "device_id": deviceID})
			if err != nil {
				return err
			}
			for _, s := range ended {
				if err := e.App.Delete(s); err != nil {
					return err
				}
			}
		}
		return e.Next()
	})

	app.OnServe().BindFunc(func(se *core.ServeEvent) error {
		// After the framework has read the token: a refreshable user token is
		// good only while its session lasts. (Superusers' impersonation tokens
		// are not refreshable and have no session.)
		se.Router.Bind(&hook.Handler[*core.RequestEvent]{
			Id:       "keloraSession",
			Priority: apis.DefaultLoadAuthTokenMiddlewarePriority + 1,
			Func: func(e *core.RequestEvent) error {
				if isUser(e.Auth) && cast.ToBool(requestClaims(e)[core.TokenClaimRefreshable]) &&
					liveSession(e) == nil {
					// Signing in again with an ended session's token still attached is fine.
					if strings.HasSuffix(e.Request.URL.Path, "/auth-with-password") {
						e.Auth = nil
						return e.Next()
					}
					return e.UnauthorizedError(sessionEndedText, nil)
				}
				return e.Next()
			},
		})
		se.Router.POST("/api/kelora/sign-out", func(e *core.RequestEvent) error {
			if session := liveSession(e); session != nil {
				if err := e.App.Delete(session); err != nil {
					return e.InternalServerError("Failed to end the session.", err)
				}
			}
			return e.NoContent(http.StatusNoContent)
		}).Bind(apis.RequireAuth("users"))
		return se.Next()
	})
}
