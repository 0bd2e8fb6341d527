// Tampermonkey's network rules, as the engine's rule matcher reads them: its regular expressions
// use groups, lazy quantifiers and escapes the engine refuses, so each becomes the plain filters it
// stands for, and an excluded domain becomes an "allow" rule of its own.
globalThis.__mirlTampermonkeyRules = (rules, nextID) => {
  const groups = [
    ['(?:https?|ftp)', ['https?', 'ftp']],
    ['(?:user|tamper)', ['user', 'tamper']],
    ['(source|version)', ['source', 'version']],
    ['(raw|wikis)', ['raw', 'wikis']],
    ['[0-9]{1,9}', Array.from({length: 9}, (unused, count) => '[0-9]'.repeat(count + 1))],
  ];
  const clean = (filter) => filter.split('(?:').join('(').split('+?').join('+').split('*?').join('*')
    .split('{1,1}').join('').split('\\#').join('#').split('\\?').join('?');
  const out = [];
  for (const rule of Array.isArray(rules) ? rules : []) {
    const condition = rule && rule.condition;
    if (!condition || typeof condition.regexFilter !== 'string') {
      out.push(rule);
      continue;
    }
    let filters = [condition.regexFilter.replace('(?:$|\\?|\\#)', '([?#].*)?$')];
    for (const [group, alternatives] of groups)
      filters = filters.flatMap((filter) =>
        filter.includes(group) ? alternatives.map((alternative) => filter.replace(group, alternative)) : [filter]);
    const excluded = Array.isArray(condition.excludedRequestDomains) ? condition.excludedRequestDomains : [];
    filters.map(clean).forEach((filter, index) => {
      const adaptedCondition = Object.assign({}, condition, {regexFilter: filter});
      delete adaptedCondition.excludedRequestDomains;
      const adapted = Object.assign({}, rule, {id: index === 0 ? rule.id : nextID(), condition: adaptedCondition});
      if (excluded.length === 0) {
        adapted.priority = (typeof rule.priority === 'number' ? rule.priority : 1) + 1;
        out.push(adapted);
        return;
      }
      out.push(adapted);
      for (const domain of excluded)
        out.push(Object.assign({}, adapted, {
          id: nextID(),
          action: {type: 'allow'},
          condition: Object.assign({}, adaptedCondition, {
            regexFilter: filter.replace('://[^#?]+/',
              '://([^/@]+@)?([^/:]+\\.)?' + String(domain).split('.').join('\\.') + '(:[0-9]+)?/'),
          }),
        }));
    });
  }
  return out;
};
