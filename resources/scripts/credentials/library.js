// The login forms of a page as the browser's credentials world sees them: which fields are a
// login's username and password, whether a form is safe to fill, a random identifier bound to one
// login, where its field is on screen, and the fill itself. One library per page and world,
// shared by every script of that world through globalThis.__mirlCredentials.
const mirlForms = globalThis.__mirlCredentials || (globalThis.__mirlCredentials = (() => {
  'use strict';
  const lifetime = 120000;
  const targetLimit = 8;
  const roots = new Set();
  const targets = new Map();
  const oneTimeOrSearchText = /\b(otp|totp|verification|security.?code|one.?time|coupon|promo|search|query)\b/i;
  const verificationText = /\b(otp|totp|verification|security.?code|one.?time)\b/i;
  const userText = /user|login|e.?mail|identifier|account/i;
  const loginActionText = /^(sign[ -]?in|log[ -]?in|continue|next|submit|entrar|connexion|anmelden)(\b|$)/i;
  const unsafeActionText =
    /^(sign[ -]?up|register|reset|change\s+password|create\s+(an?\s+)?account|join|subscribe|send\s+(a\s+)?(code|link)|forgot)(\b|$)/i;
  const newPasswordText = /new.?password|confirm.?password|repeat.?password/i;
  const buttonSelector = 'button,input[type="submit"],input[type="image"],[role="button"]';
  const inputValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');

  const parentOf = (node) => node.parentElement || (node.parentNode instanceof ShadowRoot ? node.parentNode.host : null);
  const typeOf = (input) => String(input.type || 'text').toLowerCase();
  const valueOf = (input) => String(inputValue.get.call(input));

  function discover(root) {
    if (!root) return;
    if (root instanceof ShadowRoot) roots.add(root);
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
    for (let node = walker.currentNode; node; node = walker.nextNode()) {
      const shadow = node.shadowRoot;
      if (shadow && shadow.mode === 'open' && !roots.has(shadow)) discover(shadow);
    }
  }

  function prune() {
    for (const root of roots) if (!root.host || !root.host.isConnected) roots.delete(root);
    const now = Date.now();
    for (const [id, target] of targets) {
      const gone = (!target.user || !target.user.isConnected) && (!target.password || !target.password.isConnected);
      if (now - target.created > lifetime || gone) targets.delete(id);
    }
  }

  function shadowRoots() { return Array.from(roots); }

  function active() {
    let element = document.activeElement;
    while (element && element.shadowRoot && element.shadowRoot.activeElement) {
      if (element.shadowRoot.mode === 'open' && !roots.has(element.shadowRoot)) discover(element.shadowRoot);
      element = element.shadowRoot.activeElement;
    }
    return element;
  }

  function all(root, selector) {
    const found = new Set(root.querySelectorAll ? root.querySelectorAll(selector) : []);
    if (root instanceof HTMLFormElement)
      for (const control of root.elements) if (control.matches && control.matches(selector)) found.add(control);
    for (const shadow of roots) {
      const host = shadow.host;
      if (host && host !== root && (root === document || root.contains(host) ||
                                    (root instanceof ShadowRoot && root.contains(host))))
        for (const match of shadow.querySelectorAll(selector)) found.add(match);
    }
    return Array.from(found);
  }

  function visible(element) {
    if (!element || !element.isConnected || element.disabled || element.readOnly) return false;
    if (element instanceof HTMLInputElement && typeOf(element) === 'hidden') return false;
    if (element.closest && element.closest('[inert]')) return false;
    if (element.getClientRects().length === 0) return false;
    const box = element.getBoundingClientRect();
    if (box.width < 2 || box.height < 2) return false;
    for (let node = element; node; node = parentOf(node)) {
      if (node.hidden || node.inert) return false;
      const style = getComputedStyle(node);
      if (style.display === 'none' || style.visibility === 'hidden' || style.visibility === 'collapse' ||
          Number(style.opacity) === 0)
        return false;
    }
    if (typeof element.checkVisibility === 'function' &&
        !element.checkVisibility({checkOpacity: true, checkVisibilityCSS: true}))
      return false;
    return true;
  }

  function fieldText(field) {
    const parts = [field.name, field.id, field.getAttribute('aria-label'), field.placeholder];
    for (const label of field.labels || []) parts.push(label.textContent);
    return parts.filter((part) => part && String(part).trim()).join(' ').toLowerCase();
  }
  const tokens = (field) => String(field.getAttribute('autocomplete') || '').toLowerCase().split(/\s+/).filter(Boolean);
  const oneTimeOrSearch = (field) => tokens(field).includes('one-time-code') || oneTimeOrSearchText.test(fieldText(field));
  const verification = (field) => tokens(field).includes('one-time-code') || verificationText.test(fieldText(field));
  const isText = (input) => ['text', 'email', 'tel'].includes(typeOf(input));

  function textInputs(scope) {
    return all(scope, 'input').filter((input) => isText(input) && visible(input) && !oneTimeOrSearch(input));
  }

  function username(scope, explicitOnly = false) {
    const inputs = textInputs(scope);
    const one = (list) => (list.length === 1 ? list[0] : list.length > 1 ? null : undefined);
    for (const test of [(input) => tokens(input).includes('username'), (input) => userText.test(fieldText(input)),
                        (input) => typeOf(input) === 'email']) {
      const chosen = one(inputs.filter(test));
      if (chosen !== undefined) return chosen;
    }
    return !explicitOnly && inputs.length === 1 ? inputs[0] : null;
  }

  const buttons = (scope) => all(scope, buttonSelector).filter(visible);
  function buttonText(button) {
    const text = (button.innerText || '').trim() || String(button.value || '').trim() ||
                 String(button.getAttribute('aria-label') || '').trim();
    return text.trim();
  }
  const loginAction = (text) => loginActionText.test(String(text || '').trim());

  function scopeFor(field) {
    if (field.form) return field.form;
    const body = document.body;
    for (let node = parentOf(field); node && node !== body; node = parentOf(node))
      if (node.getAttribute && node.getAttribute('role') === 'form') return node;
    for (let node = parentOf(field); node && node !== body; node = parentOf(node)) {
      if (!node.querySelectorAll) continue;
      const hasInput = all(node, 'input').some(visible);
      if (hasInput && buttons(node).some((button) => loginAction(buttonText(button)))) return node;
    }
    const root = field.getRootNode();
    return root instanceof ShadowRoot ? root : document;
  }

  function sameDestination(address) {
    try {
      const url = new URL(address == null || address === '' ? location.href : address, location.href);
      return url.origin === location.origin && (url.protocol === 'https:' || url.protocol === 'http:');
    } catch (error) {
      return false;
    }
  }

  function safe(scope) {
    if (!scope) return false;
    const passwords = all(scope, 'input').filter((input) => typeOf(input) === 'password');
    if (passwords.some((input) => tokens(input).includes('new-password') || newPasswordText.test(fieldText(input))))
      return false;
    if (scope instanceof HTMLFormElement && !sameDestination(scope.getAttribute('action'))) return false;
    const shown = buttons(scope);
    if (shown.some((button) => button.hasAttribute('formaction') && !sameDestination(button.getAttribute('formaction'))))
      return false;
    const submits = shown.filter((button) => (button instanceof HTMLButtonElement && typeOf(button) === 'submit') ||
                                             (button instanceof HTMLInputElement && ['submit', 'image'].includes(typeOf(button))));
    const names = (submits.length ? submits : shown).map(buttonText);
    if (!submits.length && !passwords.some(visible) && names.some(loginAction)) return true;
    return !names.some((name) => unsafeActionText.test(name));
  }

  function passwordCandidate(field) {
    const scope = scopeFor(field);
    if (!safe(scope)) return null;
    const passwords = all(scope, 'input').filter((input) => typeOf(input) === 'password' && visible(input));
    if (passwords.length !== 1 || passwords[0] !== field || oneTimeOrSearch(field)) return null;
    const user = username(scope);
    if (!user && textInputs(scope).length) return null;
    if (all(scope, 'input').some((input) => visible(input) && verification(input))) return null;
    return {scope, user, password: field};
  }

  function choose(candidates, focus) {
    const list = candidates.filter(Boolean);
    const focusedOnes = list.filter((one) => focus && (one.user === focus || one.password === focus));
    if (focusedOnes.length === 1) return focusedOnes[0];
    return list.length === 1 ? list[0] : null;
  }

  const fieldInput = (element) => element instanceof HTMLInputElement &&
                                  !['submit', 'button', 'image', 'reset'].includes(typeOf(element));

  function loginFields() {
    const focus = active();
    if (fieldInput(focus)) {
      if (typeOf(focus) === 'password') return visible(focus) ? passwordCandidate(focus) : null;
      if (isText(focus) && visible(focus) && !oneTimeOrSearch(focus)) {
        const scope = scopeFor(focus);
        const passwords = all(scope, 'input').filter((input) => typeOf(input) === 'password' && visible(input));
        return choose(passwords.map(passwordCandidate), focus);
      }
      return null;
    }
    const passwords = all(document, 'input').filter((input) => typeOf(input) === 'password' && visible(input));
    return choose(passwords.map(passwordCandidate), focus);
  }

  function usernameFields() {
    const focus = active();
    if (fieldInput(focus) && !(isText(focus) && visible(focus) && !oneTimeOrSearch(focus))) return null;
    if (all(document, 'input').some((input) => typeOf(input) === 'password' && visible(input))) return null;
    const scopes = new Set(fieldInput(focus) ? [scopeFor(focus)]
                                             : all(document, 'input').filter(visible).map(scopeFor));
    const candidates = [];
    for (const scope of scopes) {
      if (!safe(scope) || !buttons(scope).some((button) => loginAction(buttonText(button)))) continue;
      const user = username(scope, true);
      if (user) candidates.push({scope, user, password: null});
    }
    return choose(candidates, focus);
  }

  const fields = () => loginFields() || usernameFields();

  function describe(field) {
    return field ? [field.type, field.name, field.id, field.getAttribute('autocomplete')] : [null, null, null, null];
  }
  function signature(login) {
    const action = login.scope instanceof HTMLFormElement ? String(login.scope.action || '') : '';
    return JSON.stringify([...describe(login.user), ...describe(login.password), action,
                           ...buttons(login.scope).map((button) => button.getAttribute('formaction'))]);
  }

  function newID() {
    return Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16).padStart(8, '0')).join('');
  }

  function bind() {
    const login = fields();
    if (!login) return null;
    prune();
    const id = newID();
    if (targets.size >= targetLimit) targets.delete(targets.keys().next().value);
    targets.set(id, {...login, signature: signature(login), created: Date.now(), href: location.href});
    return id;
  }

  function bound(id) {
    const target = targets.get(id);
    if (!target || Date.now() - target.created > lifetime || location.href !== target.href) return null;
    if (!safe(target.scope) || signature(target) !== target.signature) return null;
    for (const field of [target.user, target.password])
      if (field && (!visible(field) || scopeFor(field) !== target.scope)) return null;
    const fresh = target.password ? passwordCandidate(target.password) : usernameFields();
    if (!fresh || fresh.scope !== target.scope || fresh.user !== target.user || fresh.password !== target.password)
      return null;
    return target;
  }

  function overflowClips(value) { return ['auto', 'scroll', 'hidden', 'clip'].includes(value); }

  function anchor(id, known) {
    const target = known || bound(id);
    const focus = active();
    if (!target || !focus || (focus !== target.user && focus !== target.password)) return null;
    const view = window.visualViewport;
    const offsetLeft = view ? view.offsetLeft : 0, offsetTop = view ? view.offsetTop : 0;
    const viewWidth = view ? view.width : window.innerWidth, viewHeight = view ? view.height : window.innerHeight;
    const box = focus.getBoundingClientRect();
    let left = Math.max(box.left, offsetLeft), top = Math.max(box.top, offsetTop);
    let right = Math.min(box.right, offsetLeft + viewWidth), bottom = Math.min(box.bottom, offsetTop + viewHeight);
    for (let node = parentOf(focus); node; node = parentOf(node)) {
      const style = getComputedStyle(node);
      const clip = node.getBoundingClientRect();
      if (overflowClips(style.overflowX)) {
        left = Math.max(left, clip.left + node.clientLeft);
        right = Math.min(right, clip.left + node.clientLeft + node.clientWidth);
      }
      if (overflowClips(style.overflowY)) {
        top = Math.max(top, clip.top + node.clientTop);
        bottom = Math.min(bottom, clip.top + node.clientTop + node.clientHeight);
      }
    }
    if (right - left < Math.min(16, box.width) || bottom - top < Math.min(8, box.height)) return null;
    let hit = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
    while (hit && hit.shadowRoot) {
      const inner = hit.shadowRoot.elementFromPoint((left + right) / 2, (top + bottom) / 2);
      if (!inner || inner === hit) break;
      hit = inner;
    }
    if (hit !== focus) return null;
    return {x: box.left - offsetLeft, y: box.top - offsetTop, width: box.width, height: box.height,
            viewportWidth: viewWidth, viewportHeight: viewHeight};
  }

  function query(id) {
    const target = targets.get(id);
    return target && target.user && active() === target.user ? valueOf(target.user).slice(0, 256) : '';
  }

  function contains(scope, element) {
    return scope === element || (scope.contains && element instanceof Node && scope.contains(element));
  }

  function attempt(element) {
    const login = loginFields();
    if (!login || !login.password || !contains(login.scope, element)) return null;
    const password = valueOf(login.password);
    if (password.length < 1 || password.length > 4096) return null;
    return {username: login.user ? valueOf(login.user).slice(0, 256) : '', password};
  }

  function usernameStep(element) {
    const step = usernameFields();
    if (!step || !contains(step.scope, element)) return null;
    const name = valueOf(step.user);
    return name.length >= 1 && name.length <= 256 ? name : null;
  }

  function focused(allowPasswordOnly = false) {
    const login = fields();
    const focus = active();
    if (!login || !focus || (focus !== login.user && focus !== login.password)) return false;
    return Boolean(login.user) || allowPasswordOnly;
  }

  function write(field, value) {
    inputValue.set.call(field, value);
  }

  function fill(origin, user, password, allowPasswordOnly, id) {
    if (location.origin !== origin) return false;
    const target = id ? bound(id) : null;
    if (id) targets.delete(id);
    if (!target || (!target.user && !allowPasswordOnly) || !safe(target.scope)) return false;
    const written = [];
    if (target.user) {
      write(target.user, user);
      written.push(target.user);
    }
    if (target.password) {
      write(target.password, password);
      written.push(target.password);
    }
    for (const field of written) {
      if ('autofilled' in field) {
        try { field.autofilled = true; } catch (error) {}
      }
      if (!field.isConnected || !visible(field) || !safe(target.scope) || location.origin !== origin) return false;
      field.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
      field.dispatchEvent(new Event('change', {bubbles: true, composed: true}));
    }
    return written.length > 0;
  }

  const discard = (id) => { targets.delete(id); };

  return Object.freeze({all, discover, prune, shadowRoots, active, visible, safe, username, loginFields,
                        usernameFields, fields, focused, bind, bound, anchor, query, attempt, usernameStep, fill,
                        scopeFor, buttonText, loginAction, discard});
})());
const editableLoginField = mirlForms.visible;
const safeLoginScope = mirlForms.safe;
const loginUsername = mirlForms.username;
const loginFields = mirlForms.loginFields;
const usernameFields = mirlForms.usernameFields;
const focusedLoginForm = mirlForms.focused;
const loginAttempt = mirlForms.attempt;
const usernameStep = mirlForms.usernameStep;
