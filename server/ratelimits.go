package main

import (
	"fmt"
	"os"
	"slices"
	"strconv"
	"strings"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/migrations"
)

// Rate limits of the routes that guess passwords or make accounts, counted
// per client address by the framework's own limiter. They are stored
// settings (the dashboard's Settings › Rate limits); the variables below,
// when set, replace a rule at every start: "N/S" allows N requests per S
// seconds, "off" none at all.
const (
	authRateLimitEnv   = "KELORA_AUTH_RATE_LIMIT"
	signUpRateLimitEnv = "KELORA_SIGNUP_RATE_LIMIT"
)

var (
	// Sign-in with password (also OTP and OAuth2), of users and superusers.
	authRateLimit = core.RateLimitRule{Label: "*:auth", MaxRequests: 10, Duration: 60}
	// Sign-up: creating a "users" record.
	signUpRateLimit = core.RateLimitRule{Label: "users:create", MaxRequests: 10, Duration: 3600}
)

func init() {
	migrations.Register(upRateLimits, downRateLimits, "1765800001_kelora_rate_limits.go")
}

// upRateLimits switches the limiter on with the two rules only, unless an
// operator has switched it on already with rules of their own.
func upRateLimits(app core.App) error {
	settings := app.Settings()
	if settings.RateLimits.Enabled {
		return nil
	}
	settings.RateLimits.Enabled = true
	settings.RateLimits.Rules = []core.RateLimitRule{authRateLimit, signUpRateLimit}
	return app.Save(settings)
}

func downRateLimits(app core.App) error {
	settings := app.Settings()
	settings.RateLimits.Enabled = false
	return app.Save(settings)
}

// applyRateLimitEnv puts the rules set in the environment into the running
// settings.
func applyRateLimitEnv(settings *core.Settings) error {
	for _, r := range []struct {
		env  string
		rule core.RateLimitRule
	}{{authRateLimitEnv, authRateLimit}, {signUpRateLimitEnv, signUpRateLimit},
		{mailRateLimitEnv, passwordResetRateLimit}, {mailRateLimitEnv, verificationRateLimit}} {
		value := strings.TrimSpace(os.Getenv(r.env))
		if value == "" {
			continue
		}
		rule, on, err := parseRateLimit(value, r.rule.Label)
		if err != nil {
			return fmt.Errorf("%s: %w", r.env, err)
		}
		rules := slices.DeleteFunc(slices.Clone(settings.RateLimits.Rules), func(x core.RateLimitRule) bool {
			return x.Label == rule.Label
		})
		if on {
			rules = append(rules, rule)
			settings.RateLimits.Enabled = true
		}
		settings.RateLimits.Rules = rules
	}
	// The framework refuses to store an enabled limiter without rules.
	if len(settings.RateLimits.Rules) == 0 {
		settings.RateLimits.Enabled = false
	}
	return nil
}

// parseRateLimit reads "N/S" (N requests per S seconds) or "off".
func parseRateLimit(value, label string) (rule core.RateLimitRule, on bool, err error) {
	if strings.EqualFold(value, "off") {
		return core.RateLimitRule{Label: label}, false, nil
	}
	n, s, found := strings.Cut(value, "/")
	max, errN := strconv.Atoi(strings.TrimSpace(n))
	seconds, errS := strconv.ParseInt(strings.TrimSpace(s), 10, 64)
	if !found || errN != nil || errS != nil || max < 1 || seconds < 1 {
		return rule, false, fmt.Errorf("%q is neither REQUESTS/SECONDS (for example 10/60) nor off", value)
	}
	return core.RateLimitRule{Label: label, MaxRequests: max, Duration: seconds}, true, nil
}
