package main

import (
	"net/http"
	"os"
	"strings"
	"sync"
	"time"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/migrations"
)

// Routes that send mail (password reset and e-mail verification requests)
// are limited twice: per client address by the framework's limiter (rules
// "*:requestPasswordReset" and "*:requestVerification", answered 429), and
// per e-mail address here, so that many clients cannot flood one mailbox.
// A request over the per-e-mail limit is answered like any other (204) but
// sends nothing: a different answer would tell which addresses have
// accounts. KELORA_MAIL_RATE_LIMIT ("N/S" or "off") replaces both limits.

const mailRateLimitEnv = "KELORA_MAIL_RATE_LIMIT"

var (
	passwordResetRateLimit = core.RateLimitRule{Label: "*:requestPasswordReset", MaxRequests: 5, Duration: 3600}
	verificationRateLimit  = core.RateLimitRule{Label: "*:requestVerification", MaxRequests: 5, Duration: 3600}
)

func init() {
	migrations.Register(upMailRateLimits, nil, "1766000001_kelora_mail_rate_limits.go")
}

// upMailRateLimits adds the two rules to a data directory's stored settings,
// unless an operator has rules of those labels already.
func upMailRateLimits(app core.App) error {
	settings := app.Settings()
	for _, rule := range []core.RateLimitRule{passwordResetRateLimit, verificationRateLimit} {
		present := false
		for _, r := range settings.RateLimits.Rules {
			present = present || r.Label == rule.Label
		}
		if !present {
			settings.RateLimits.Rules = append(settings.RateLimits.Rules, rule)
		}
	}
	settings.RateLimits.Enabled = true
	return app.Save(settings)
}

// mailLimiter counts mails per key within a sliding window.
type mailLimiter struct {
	mu     sync.Mutex
	max    int
	window time.Duration
	sent   map[string][]time.Time
}

func (l *mailLimiter) allow(key string, now time.Time) bool {
	l.mu.Lock()
	defer l.mu.Unlock()
	recent := l.sent[key][:0]
	for _, t := range l.sent[key] {
		if now.Sub(t) < l.window {
			recent = append(recent, t)
		}
	}
	if len(recent) >= l.max {
		l.sent[key] = recent
		return false
	}
	l.sent[key] = append(recent, now)
	return true
}

// perEmailLimiter is the per-e-mail limit from the environment or the
// default; nil when switched off.
func perEmailLimiter() (*mailLimiter, error) {
	rule := passwordResetRateLimit
	if value := strings.TrimSpace(os.Getenv(mailRateLimitEnv)); value != "" {
		r, on, err := parseRateLimit(value, rule.Label)
		if err != nil {
			return nil, err
		}
		if !on {
			return nil, nil
		}
		rule = r
	}
	return &mailLimiter{max: rule.MaxRequests, window: time.Duration(rule.Duration) * time.Second,
		sent: map[string][]time.Time{}}, nil
}

func registerMailLimits(app core.App) {
	limiter, err := perEmailLimiter()
	if err != nil {
		app.Logger().Error(mailRateLimitEnv, "error", err)
	}
	if limiter == nil {
		return
	}
	silently := func(kind string, e *core.RequestEvent, r *core.Record, next func() error) error {
		if limiter.allow(kind+":"+strings.ToLower(r.Email()), time.Now()) {
			return next()
		}
		return e.NoContent(http.StatusNoContent)
	}
	app.OnRecordRequestPasswordResetRequest("users").BindFunc(func(e *core.RecordRequestPasswordResetRequestEvent) error {
		return silently("reset", e.RequestEvent, e.Record, e.Next)
	})
	app.OnRecordRequestVerificationRequest("users").BindFunc(func(e *core.RecordRequestVerificationRequestEvent) error {
		return silently("verify", e.RequestEvent, e.Record, e.Next)
	})
}
