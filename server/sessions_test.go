package main

import (
	"net/http"
	"testing"
)

// Each sign-in is a session of its own: signing out ends that one only, and
// deleting a device (from any device) ends the session that registered it.
func TestSessions(t *testing.T) {
	a := newUser(t)
	pw := "pass word!" + a.email
	other, third := signIn(t, a.email, pw), signIn(t, a.email, pw)
	me := "/api/collections/users/records/" + a.id
	works := func(u user) int { return call(t, u.token, "GET", me, nil).Status }

	if r := call(t, a.token, "POST", "/api/kelora/sign-out", nil); r.Status != 204 {
		t.Fatalf("sign-out: %d %s", r.Status, r.Raw)
	}
	if s := works(a); s != 401 {
		t.Errorf("token after sign-out: %d, want 401", s)
	}
	if r := call(t, a.token, "POST", "/api/collections/users/auth-refresh", nil); r.Status != 401 {
		t.Errorf("refresh after sign-out: %d, want 401", r.Status)
	}
	if s := works(other); s != 200 {
		t.Errorf("another device after sign-out: %d, want 200", s)
	}

	// A refresh keeps the session: its new token ends with it.
	r := call(t, other.token, "POST", "/api/collections/users/auth-refresh", nil)
	if r.Status != 200 || r.str("token") == "" {
		t.Fatalf("refresh: %d %s", r.Status, r.Raw)
	}
	refreshed := other
	refreshed.token = r.str("token")
	device := deviceSignIn(t, refreshed, "0b9b7c0e-2222-4aaa-8bbb-000000000001")
	if r := call(t, third.token, "DELETE", records("devices")+"/"+device["id"].(string), nil); r.Status != 204 {
		t.Fatalf("delete device: %d %s", r.Status, r.Raw)
	}
	for name, u := range map[string]user{"token": other, "refreshed token": refreshed} {
		if s := works(u); s != 401 {
			t.Errorf("%s of a deleted device: %d, want 401", name, s)
		}
	}
	if s := works(third); s != 200 {
		t.Errorf("the deleting device: %d, want 200", s)
	}

	// An ended session's token left in the client does not stop a new sign-in.
	req := map[string]any{"identity": a.email, "password": pw}
	if r := call(t, a.token, "POST", "/api/collections/users/auth-with-password", req); r.Status != 200 {
		t.Errorf("sign-in with an ended token attached: %d %s", r.Status, r.Raw)
	}
	// Guests cannot sign anyone out.
	if r := callAt(t, http.DefaultClient, baseURL, "", "POST", "/api/kelora/sign-out", nil); r.Status != 401 {
		t.Errorf("guest sign-out: %d, want 401", r.Status)
	}
}
