-- wrk: each connection fetches the requests of its own folder, one after another.
-- REQUESTS holds "key id" lines written by signing_load.sh.
local pairs_ = {}
for line in io.lines(os.getenv("REQUESTS")) do
  local key, id = line:match("^(%S+) (%S+)$")
  if key then pairs_[#pairs_ + 1] = { key = key, id = id } end
end
local counter = 0
request = function()
  counter = counter + 1
  local p = pairs_[(counter % #pairs_) + 1]
  return wrk.format("GET", "/v1/requests/" .. p.id,
    { ["authorization"] = "Bearer " .. p.key, ["content-type"] = "application/json" })
end
done = function(summary, latency, requests)
  io.write(string.format("RESULT requests=%d errors=%d non2xx=%d rps=%.0f p50_ms=%.2f p99_ms=%.2f\n",
    summary.requests, summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout,
    summary.errors.status, summary.requests / (summary.duration / 1e6),
    latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
