package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"io"
	"net/http"
	"net/url"
	"os"
	"os/exec"
	"path/filepath"
	"strings"
	"sync/atomic"
	"testing"
	"time"
)

// The tests build the real binary, start it with PocketBase's own command
// line on a loopback port it reports itself, with a temporary data directory, and talk
// HTTP to it as the client does.

const relayTestMaxBytes = 64 << 10

var baseURL string

func TestMain(m *testing.M) {
	os.Exit(runWithServer(m))
}

func runWithServer(m *testing.M) int {
	tmp, err := os.MkdirTemp("", "kelora-account-server-test")
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		return 1
	}
	defer os.RemoveAll(tmp)

	bin := filepath.Join(tmp, "kelora-account-server")
	build := exec.Command("go", "build", "-o", bin, ".")
	build.Stdout, build.Stderr = os.Stderr, os.Stderr
	if err := build.Run(); err != nil {
		fmt.Fprintln(os.Stderr, "build:", err)
		return 1
	}

	var logs bytes.Buffer
	portFile := filepath.Join(tmp, "port")
	srv := exec.Command(bin, "serve", "--http=127.0.0.1:0", "--port-file="+portFile,
		"--dir="+filepath.Join(tmp, "data"))
	srv.Env = append(os.Environ(), fmt.Sprintf("%s=%d", relayMaxBytesEnv, relayTestMaxBytes))
	srv.Stdout, srv.Stderr = &logs, &logs
	if err := srv.Start(); err != nil {
		fmt.Fprintln(os.Stderr, "start:", err)
		return 1
	}
	defer func() {
		srv.Process.Kill()
		srv.Wait()
	}()

	for start := time.Now(); baseURL == ""; time.Sleep(50 * time.Millisecond) {
		if b, err := os.ReadFile(portFile); err == nil {
			baseURL = "http://127.0.0.1:" + strings.TrimSpace(string(b))
		} else if time.Since(start) > 30*time.Second {
			fmt.Fprintf(os.Stderr, "server reported no port\n%s", logs.String())
			return 1
		}
	}

	deadline := time.Now().Add(30 * time.Second)
	for {
		resp, err := http.Get(baseURL + "/api/health")
		if err == nil {
			resp.Body.Close()
			if resp.StatusCode == 200 {
				break
			}
		}
		if time.Now().After(deadline) {
			fmt.Fprintf(os.Stderr, "server did not come up: %v\n%s", err, logs.String())
			return 1
		}
		time.Sleep(100 * time.Millisecond)
	}
	return m.Run()
}

// ---- a small client of the account server ---------------------------------

type reply struct {
	Status int
	Body   map[string]any
	Raw    string
}

func (r reply) str(key string) string { s, _ := r.Body[key].(string); return s }

func (r reply) items() []map[string]any {
	var out []map[string]any
	list, _ := r.Body["items"].([]any)
	for _, it := range list {
		if m, ok := it.(map[string]any); ok {
			out = append(out, m)
		}
	}
	return out
}

// call sends a request with the client's headers; token "" is a guest.
func call(t *testing.T, token, method, path string, body any) reply {
	t.Helper()
	var rd io.Reader
	if body != nil {
		b, _ := json.Marshal(body)
		rd = bytes.NewReader(b)
	}
	req, err := http.NewRequest(method, baseURL+path, rd)
	if err != nil {
		t.Fatal(err)
	}
	req.Header.Set("Content-Type", "application/json")
	req.Header.Set("Accept-Language", "en-US")
	if token != "" {
		req.Header.Set("Authorization", token)
	}
	resp, err := http.DefaultClient.Do(req)
	if err != nil {
		t.Fatal(err)
	}
	defer resp.Body.Close()
	raw, _ := io.ReadAll(resp.Body)
	r := reply{Status: resp.StatusCode, Raw: string(raw)}
	_ = json.Unmarshal(raw, &r.Body)
	return r
}

func records(c string) string { return "/api/collections/" + url.PathEscape(c) + "/records" }

// listPath is the client's "list all" request with an optional filter.
func listPath(c, filter string) string {
	v := url.Values{"page": {"1"}, "perPage": {"1000"}, "skipTotal": {"1"}}
	if filter != "" {
		v.Set("filter", filter)
	}
	return records(c) + "?" + v.Encode()
}

// eq is one filter condition as the client writes it.
func eq(field, value string) string {
	return field + ` = "` + strings.NewReplacer(`\`, `\\`, `"`, `\"`).Replace(value) + `"`
}

type user struct{ id, email, token string }

var userSeq atomic.Int64

// newUser signs up as the client does and signs in with password.
func newUser(t *testing.T) user {
	t.Helper()
	email := fmt.Sprintf("user%d-%d@example.com", time.Now().UnixNano(), userSeq.Add(1))
	pw := "pass word!" + email
	r := call(t, "", "POST", records("users"), map[string]any{
		"email": email, "password": pw, "passwordConfirm": pw, "emailVisibility": true,
	})
	if r.Status != 200 {
		t.Fatalf("sign-up: %d %s", r.Status, r.Raw)
	}
	return signIn(t, email, pw)
}

func signIn(t *testing.T, email, pw string) user {
	t.Helper()
	r := call(t, "", "POST", "/api/collections/users/auth-with-password", map[string]any{"identity": email, "password": pw})
	if r.Status != 200 {
		t.Fatalf("sign-in: %d %s", r.Status, r.Raw)
	}
	rec, _ := r.Body["record"].(map[string]any)
	id, _ := rec["id"].(string)
	if r.str("token") == "" || id == "" || rec["email"] != email {
		t.Fatalf("sign-in reply lacks token or record: %s", r.Raw)
	}
	return user{id: id, email: email, token: r.str("token")}
}

func create(t *testing.T, u user, c string, body map[string]any) map[string]any {
	t.Helper()
	r := call(t, u.token, "POST", records(c), body)
	if r.Status != 200 || r.str("id") == "" {
		t.Fatalf("create %s: %d %s", c, r.Status, r.Raw)
	}
	return r.Body
}
