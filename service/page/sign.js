'use strict';
// The customer's signature pad and submit. Served as a file of its own: the page's
// Content-Security-Policy lets no inline script run.
(function () {
  const pad = document.getElementById('pad');
  if (!pad) return;
  const hint = document.getElementById('pad-hint');
  const signer = document.getElementById('signer');
  const boxes = Array.from(document.querySelectorAll('input.ack'));
  const clear = document.getElementById('clear');
  const submit = document.getElementById('submit');
  const error = document.getElementById('error');
  const ctx = pad.getContext('2d');
  let drawn = false;
  let drawing = false;
  let busy = false;

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const box = pad.getBoundingClientRect();
    pad.width = Math.round(box.width * ratio);
    pad.height = Math.round(box.height * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.lineWidth = 2.5;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.strokeStyle = '#111827';
    drawn = false;
    update();
  }

  function update() {
    hint.hidden = drawn;
    clear.disabled = !drawn || busy;
    const ready = drawn && signer.value.trim() !== '' && boxes.every(function (b) { return b.checked; });
    submit.disabled = !ready || busy;
  }

  function point(event) {
    const box = pad.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  }

  pad.addEventListener('pointerdown', function (event) {
    if (busy) return;
    pad.setPointerCapture(event.pointerId);
    drawing = true;
    const p = point(event);
    ctx.beginPath();
    ctx.moveTo(p.x, p.y);
    event.preventDefault();
  });
  pad.addEventListener('pointermove', function (event) {
    if (!drawing) return;
    const p = point(event);
    ctx.lineTo(p.x, p.y);
    ctx.stroke();
    if (!drawn) { drawn = true; update(); }
    event.preventDefault();
  });
  ['pointerup', 'pointerleave', 'pointercancel'].forEach(function (name) {
    pad.addEventListener(name, function () { drawing = false; });
  });
  clear.addEventListener('click', function () {
    ctx.clearRect(0, 0, pad.width, pad.height);
    drawn = false;
    update();
  });
  signer.addEventListener('input', update);
  boxes.forEach(function (b) { b.addEventListener('change', update); });

  const messages = {
    revoked: '連結已撤銷',
    expired: '連結已過期，請向店家索取新的連結',
    already_signed: '此報價已簽署',
    not_found: '找不到此簽署連結',
    rate_limited: '操作太頻繁，請稍候再試',
    busy: '服務忙碌中，請稍候再試',
    body_too_large: '簽名圖太大，請清除後重簽'
  };
  // What the proxy in front answers itself comes as its own page, not JSON.
  const byStatus = {
    413: messages.body_too_large,
    429: messages.rate_limited,
    502: '簽署服務暫時無法使用，請稍後再試',
    503: messages.busy,
    504: '簽署服務回應逾時，請重新開啟連結確認是否已簽署'
  };

  submit.addEventListener('click', function () {
    busy = true;
    error.hidden = true;
    update();
    const body = {
      signerName: signer.value.trim(),
      acceptedTerms: boxes.map(function (b) { return b.parentElement.textContent; }),
      imageDataUrl: pad.toDataURL('image/png')
    };
    fetch(location.pathname.replace(/\/$/, '') + '/sign', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body)
    }).then(function (response) {
      return response.json().catch(function () { return {}; }).then(function (answer) {
        if (!response.ok) throw new Error(messages[answer.error] || byStatus[response.status] || '送出失敗，請再試一次');
        document.getElementById('sign').hidden = true;
        document.getElementById('done').hidden = false;
        window.scrollTo(0, 0);
      });
    }).catch(function (failure) {
      error.textContent = failure instanceof TypeError ? '網路連線失敗，請再試一次' : failure.message;
      error.hidden = false;
      busy = false;
      update();
    });
  });

  window.addEventListener('resize', function () { if (!drawn) fit(); });
  fit();
})();
