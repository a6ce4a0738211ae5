package main

import (
	"fmt"
	"net"
	"net/http"
	"testing"
	"time"
)

// clientFrom connects from the loopback address ip, so that each case has
// its own count on the server.
func clientFrom(ip string) *http.Client {
	dialer := &net.Dialer{LocalAddr: &net.TCPAddr{IP: net.ParseIP(ip)}}
	return &http.Client{Transport: &http.Transport{DialContext: dialer.DialContext}}
}

// A burst of refused attempts uses up a client's allowance; the next request,
// even a proper one, is refused until the window ends.
func TestRateLimits(t *testing.T) {
	limited, unlimited := newUserAt(t, defaultsURL), newUser(t)
	rightPassword := func(u user) map[string]any {
		return map[string]any{"identity": u.email, "password": "pass word!" + u.email}
	}
	wrongPassword := map[string]any{"identity": "nobody@example.com", "password": "wrong"}
	signUp := func(user) map[string]any {
		return signUpBody(fmt.Sprintf("burst%d@example.com", userSeq.Add(1)), "pass word 1")
	}
	badSignUp := map[string]any{"email": "burst@example.com", "password": "pass word 1", "passwordConfirm": "other"}
	const signInPath = "/api/collections/users/auth-with-password"
	const resetPath = "/api/collections/users/request-password-reset"
	const verifyPath = "/api/collections/users/request-verification"
	badEmail := map[string]any{"email": "not an address"}
	mailTo := func(u user) map[string]any { return map[string]any{"email": u.email} }
	cases := []struct {
		name        string
		base, ip    string
		path        string
		burst       map[string]any // answered 400
		count       int
		proper      func(user) map[string]any
		who         user
		afterStatus int
	}{
		{"sign-in", defaultsURL, "127.0.0.2", signInPath, wrongPassword, authRateLimit.MaxRequests, rightPassword, limited, 429},
		{"sign-up", defaultsURL, "127.0.0.3", records("users"), badSignUp, signUpRateLimit.MaxRequests, signUp, limited, 429},
		{"sign-in, limit off", baseURL, "127.0.0.2", signInPath, wrongPassword, authRateLimit.MaxRequests, rightPassword, unlimited, 200},
		{"sign-up, limit off", baseURL, "127.0.0.3", records("users"), badSignUp, signUpRateLimit.MaxRequests, signUp, unlimited, 200},
		{"password reset", defaultsURL, "127.0.0.5", resetPath, badEmail, passwordResetRateLimit.MaxRequests, mailTo, limited, 429},
		{"verification", defaultsURL, "127.0.0.6", verifyPath, badEmail, verificationRateLimit.MaxRequests, mailTo, limited, 429},
		{"password reset, limit off", baseURL, "127.0.0.5", resetPath, badEmail, passwordResetRateLimit.MaxRequests, mailTo, unlimited, 204},
	}
	for _, c := range cases {
		client := clientFrom(c.ip)
		for i := 0; i < c.count; i++ {
			if r := callAt(t, client, c.base, "", "POST", c.path, c.burst); r.Status != 400 {
				t.Fatalf("%s: attempt %d: %d %s", c.name, i+1, r.Status, r.Raw)
			}
		}
		if r := callAt(t, client, c.base, "", "POST", c.path, c.proper(c.who)); r.Status != c.afterStatus {
			t.Errorf("%s: a proper request after %d attempts: %d, want %d", c.name, c.count, r.Status, c.afterStatus)
		}
	}
	// The allowance is per client: from another address the user signs in.
	if r := callAt(t, clientFrom("127.0.0.4"), defaultsURL, "", "POST", signInPath, rightPassword(limited)); r.Status != 200 {
		t.Errorf("sign-in from another address: %d %s", r.Status, r.Raw)
	}
}

func TestParseRateLimit(t *testing.T) {
	cases := []struct {
		value    string
		on       bool
		max      int
		duration int64
		bad      bool
	}{
		{"10/60", true, 10, 60, false},
		{" 3 / 1 ", true, 3, 1, false},
		{"off", false, 0, 0, false},
		{"OFF", false, 0, 0, false},
		{"10", false, 0, 0, true},
		{"0/60", false, 0, 0, true},
		{"10/0", false, 0, 0, true},
		{"-1/60", false, 0, 0, true},
		{"ten/60", false, 0, 0, true},
		{"10/60/5", false, 0, 0, true},
	}
	for _, c := range cases {
		rule, on, err := parseRateLimit(c.value, "x:auth")
		if (err != nil) != c.bad || on != c.on || rule.MaxRequests != c.max || rule.Duration != c.duration {
			t.Errorf("%q: %+v on=%v err=%v", c.value, rule, on, err)
		}
	}
}

// One mailbox is not flooded from many client addresses: over the limit the
// route answers as always but sends nothing, so the answer tells nobody
// whether the address has an account.
func TestMailLimiterPerAddress(t *testing.T) {
	l := &mailLimiter{max: 2, window: time.Minute, sent: map[string][]time.Time{}}
	start := time.Unix(1_700_000_000, 0)
	steps := []struct {
		key   string
		after time.Duration
		want  bool
	}{
		{"a", 0, true}, {"a", time.Second, true}, {"a", 2 * time.Second, false},
		{"b", 3 * time.Second, true},
		{"a", 60500 * time.Millisecond, true}, // the first has left the window
		{"a", 60500 * time.Millisecond, false},
	}
	for i, s := range steps {
		if got := l.allow(s.key, start.Add(s.after)); got != s.want {
			t.Errorf("step %d (%s at %v): %v, want %v", i, s.key, s.after, got, s.want)
		}
	}
}
