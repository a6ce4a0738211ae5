package main

import "testing"

func TestAuth(t *testing.T) {
	a := newUser(t)
	pw := "pass word!" + a.email
	again := signIn(t, a.email, pw)
	if again.id != a.id {
		t.Fatalf("second sign-in gave another user")
	}

	cases := []struct {
		name   string
		method string
		path   string
		body   map[string]any
		status int
	}{
		{"wrong password", "POST", "/api/collections/users/auth-with-password", map[string]any{"identity": a.email, "password": pw + "x"}, 400},
		{"duplicate sign-up", "POST", records("users"), map[string]any{"email": a.email, "password": pw, "passwordConfirm": pw}, 400},
		{"reset, known e-mail", "POST", "/api/collections/users/request-password-reset", map[string]any{"email": a.email}, 204},
		{"reset, unknown e-mail", "POST", "/api/collections/users/request-password-reset", map[string]any{"email": "nobody@example.com"}, 204},
		{"own user record", "GET", records("users") + "/" + a.id, nil, 200},
	}
	for _, c := range cases {
		token := ""
		if c.name == "own user record" {
			token = a.token
		}
		if r := call(t, token, c.method, c.path, c.body); r.Status != c.status {
			t.Errorf("%s: status %d, want %d: %s", c.name, r.Status, c.status, r.Raw)
		}
	}
}
