"""What a browser posts when a form of a page is submitted unchanged but for the fields one types."""

import html.parser


class _Forms(html.parser.HTMLParser):
    """The successful controls of every form of a page, by the form's ACTION, in their order."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.forms = []  # (action, [(name, value)])

    def handle_starttag(self, tag, attributes):
        attributes = {name: value if value is not None else "" for name, value in attributes}
        if tag == "form":
            self.forms.append((attributes.get("action", ""), []))
        elif tag == "input" and self.forms and "name" in attributes:
            kind = attributes.get("type", "text").lower()
            if kind in ("hidden", "text", "password") or (kind in ("radio", "checkbox") and "checked" in attributes):
                self.forms[-1][1].append((attributes["name"], attributes.get("value", "")))


def posted_fields(page, action, typed=None):
    """The fields of the first form of page whose ACTION ends in action, with typed values in place of
    the ones of the same name; a typed name that the form lacks is an error, as no one could type it."""
    forms = _Forms()
    forms.feed(page)
    for form_action, fields in forms.forms:
        if form_action.endswith(action):
            typed = dict(typed or {})
            missing = set(typed) - {name for name, _ in fields}
            if missing:
                raise ValueError("the form of %s has no field %s" % (action, ", ".join(sorted(missing))))
            return [(name, typed.get(name, value)) for name, value in fields]
    raise ValueError("the page has no form of %s" % action)
