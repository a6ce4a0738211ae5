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
// HTTP to it as the client does. Two servers run: baseURL with the settings
// the tests need (guide hosts on loopback, a small guide cap), and defaultsURL
// with no setting at all, for what an operator gets out of the box.

const relayTestMaxBytes = 64 << 10

var baseURL, defaultsURL string

// testServerEnv are the settings of the server at baseURL: the tests sign
// up and in far more often than people do.
var testServerEnv = []string{
	fmt.Sprintf("%s=%d", relayMaxBytesEnv, relayTestMaxBytes),
	relayPrivateEnv + "=1",
	relayLoopbackEnv + "=1",
	authRateLimitEnv + "=off",
	signUpRateLimitEnv + "=off",
	mailRateLimitEnv + "=off",
}

func TestMain(m *testing.M) {
	os.Exit(runWithServers(m))
}

func runWithServers(m *testing.M) int {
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

	var plain []string
	for _, kv := range os.Environ() {
		if !strings.HasPrefix(kv, "KELORA_") {
			plain = append(plain, kv)
		}
	}
	for _, s := range []struct {
		url *string
		env []string
		dir string
	}{
		{&baseURL, append(plain, testServerEnv...), "main"},
		{&defaultsURL, plain, "defaults"},
	} {
		stop, err := startServer(bin, filepath.Join(tmp, s.dir), s.env, s.url)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			return 1
		}
		defer stop()
	}
	return m.Run()
}

// startServer runs the binary with its data in dir and sets *url to its
// address once it answers health checks.
func startServer(bin, dir string, env []string, url *string) (stop func(), err error) {
	if err := os.MkdirAll(dir, 0o755); err != nil {
		return nil, err
	}
	logs := &bytes.Buffer{}
	portFile := filepath.Join(dir, "port")
	srv := exec.Command(bin, "serve", "--http=127.0.0.1:0", "--port-file="+portFile, "--dir="+filepath.Join(dir, "data"))
	srv.Env = env
	srv.Stdout, srv.Stderr = logs, logs
	if err := srv.Start(); err != nil {
		return nil, fmt.Errorf("start: %w", err)
	}
	stop = func() {
		srv.Process.Kill()
		srv.Wait()
	}

	base := ""
	for start := time.Now(); base == ""; time.Sleep(50 * time.Millisecond) {
		if b, err := os.ReadFile(portFile); err == nil {
			base = "http://127.0.0.1:" + strings.TrimSpace(string(b))
		} else if time.Since(start) > 30*time.Second {
			stop()
			return nil, fmt.Errorf("server reported no port\n%s", logs.String())
		}
	}

	deadline := time.Now().Add(30 * time.Second)
	for {
		resp, err := http.Get(base + "/api/health")
		if err == nil {
			resp.Body.Close()
			if resp.StatusCode == 200 {
				break
			}
		}
		if time.Now().After(deadline) {
			stop()
			return nil, fmt.Errorf("server did not come up: %v\n%s", err, logs.String())
		}
		time.Sleep(100 * time.Millisecond)
	}
	*url = base
	return stop, nil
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

// call sends a request with the client's headers to the server at baseURL;
// token "" is a guest.
func call(t *testing.T, token, method, path string, body any) reply {
	t.Helper()
	return callAt(t, http.DefaultClient, baseURL, token, method, path, body)
}

func callAt(t *testing.T, client *http.Client, base, token, method, path string, body any) reply {
	t.Helper()
	var rd io.Reader
	if body != nil {
		b, _ := json.Marshal(body)
		rd = bytes.NewReader(b)
	}
	req, err := http.NewRequest(method, base+path, rd)
	if err != nil {
		t.Fatal(err)
	}
	req.Header.Set("Content-Type", "application/json")
	req.Header.Set("Accept-Language", "en-US")
	if token != "" {
		req.Header.Set("Authorization", token)
	}
	resp, err := client.Do(req)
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

// eq is one filter condition as the client writes it: the filter parser's one
// escape is a backslash before the quote.
func eq(field, value string) string {
	return field + ` = "` + strings.ReplaceAll(value, `"`, `\"`) + `"`
}

// user is a signed-in user of the server at base.
type user struct{ id, email, token, base string }

var userSeq atomic.Int64

// newUser signs up on the server at baseURL as the client does and signs in with password.
func newUser(t *testing.T) user {
	t.Helper()
	return newUserAt(t, baseURL)
}

func newUserAt(t *testing.T, base string) user {
	t.Helper()
	email := fmt.Sprintf("user%d-%d@example.com", time.Now().UnixNano(), userSeq.Add(1))
	pw := "pass word!" + email
	r := callAt(t, http.DefaultClient, base, "", "POST", records("users"), signUpBody(email, pw))
	if r.Status != 200 {
		t.Fatalf("sign-up: %d %s", r.Status, r.Raw)
	}
	return signInAt(t, base, email, pw)
}

func signUpBody(email, pw string) map[string]any {
	return map[string]any{"email": email, "password": pw, "passwordConfirm": pw, "emailVisibility": true}
}

func signIn(t *testing.T, email, pw string) user {
	t.Helper()
	return signInAt(t, baseURL, email, pw)
}

func signInAt(t *testing.T, base, email, pw string) user {
	t.Helper()
	r := callAt(t, http.DefaultClient, base, "", "POST", "/api/collections/users/auth-with-password", map[string]any{"identity": email, "password": pw})
	if r.Status != 200 {
		t.Fatalf("sign-in: %d %s", r.Status, r.Raw)
	}
	rec, _ := r.Body["record"].(map[string]any)
	id, _ := rec["id"].(string)
	if r.str("token") == "" || id == "" || rec["email"] != email {
		t.Fatalf("sign-in reply lacks token or record: %s", r.Raw)
	}
	return user{id: id, email: email, token: r.str("token"), base: base}
}

func create(t *testing.T, u user, c string, body map[string]any) map[string]any {
	t.Helper()
	r := callAt(t, http.DefaultClient, u.base, u.token, "POST", records(c), body)
	if r.Status != 200 || r.str("id") == "" {
		t.Fatalf("create %s: %d %s", c, r.Status, r.Raw)
	}
	return r.Body
}
